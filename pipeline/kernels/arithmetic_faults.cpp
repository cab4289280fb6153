/*
 * Raises each arithmetic fault as an Error with a fixed message, for the inline checks to call.
 */
#include "kernels/arithmetic_faults.hpp"

#include "platform/error.hpp"

namespace merovac {

void raiseInvalidOperation() { throw Error("Invalid floating point operation"); }
void raiseDivisionByZero() { throw Error("Division by zero"); }
void raiseOverflow() { throw Error("Floating point overflow"); }

}  // namespace merovac
