#pragma once

#include <cmath>

#include "kernels/arithmetic_faults.hpp"

namespace merovac {

// Float arithmetic that raises instead of producing NaN or infinity. The operands are
// finite; a non-finite result therefore means an invalid operation or an overflow.
inline float checkedResult(float r) {
  if (std::isnan(r)) raiseInvalidOperation();
  if (std::isinf(r)) raiseOverflow();
  return r;
}

inline float checkedDiv(float a, float b) {
  if (b == 0.0f) {
    if (a == 0.0f) raiseInvalidOperation();
    raiseDivisionByZero();
  }
  return checkedResult(a / b);
}

inline double checkedDiv(double a, double b) {
  if (b == 0.0) {
    if (a == 0.0) raiseInvalidOperation();
    raiseDivisionByZero();
  }
  double r = a / b;
  if (std::isnan(r)) raiseInvalidOperation();
  if (std::isinf(r)) raiseOverflow();
  return r;
}

// Rounds a double to the nearest float, refusing a value beyond the float range.
inline float checkedToFloat(double v) { return checkedResult(static_cast<float>(v)); }

}  // namespace merovac
