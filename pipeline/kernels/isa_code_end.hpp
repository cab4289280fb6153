// Included (without a guard) where a file's code for one instruction set ends.

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
