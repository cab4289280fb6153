#pragma once

#include "platform/error.hpp"

namespace merovac {

// What a failure to get memory (std::bad_alloc) tells the user.
inline constexpr char OutOfMemoryMessage[] = "Out of memory";

// The three arithmetic faults a step can meet; they end the step, never yield NaN or inf.
[[noreturn]] void raiseInvalidOperation();
[[noreturn]] void raiseDivisionByZero();
[[noreturn]] void raiseOverflow();

}  // namespace merovac
