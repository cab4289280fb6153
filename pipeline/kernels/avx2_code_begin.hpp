// Included (without a guard) where a file's AVX2 code begins: everything up to the matching
// isa_code_end.hpp is compiled for AVX2 and runs only where the dispatcher found it. The
// standard headers come before it: no standard function may be compiled for an instruction
// set that the rest of the program cannot assume.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
