#pragma once

namespace merovac {

// The three arithmetic faults a step can meet; they end the step as an Error, never yield
// NaN or inf.
[[noreturn]] void raiseInvalidOperation();
[[noreturn]] void raiseDivisionByZero();
[[noreturn]] void raiseOverflow();

}  // namespace merovac
