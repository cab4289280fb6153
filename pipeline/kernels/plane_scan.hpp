#pragma once

namespace merovac {

// What the rescaling's scan finds in a set of cells: the maximum (from 0) and the minimum
// (from 255), and whether a cell is not a number. Which of two equal zeros (+0, -0) it keeps
// is settled on the plane itself (NormalizePlane). No standard header: the instruction-set
// files include this after their target pragma.
struct PlaneScan {
  float max = 0.0f;
  float min = 255.0f;
  bool nan = false;

  void merge(const PlaneScan& other) {
    if (other.max > max) max = other.max;
    if (other.min < min) min = other.min;
    nan = nan || other.nan;
  }
};

}  // namespace merovac
