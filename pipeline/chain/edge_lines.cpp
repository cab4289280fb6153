// The last step: a least-squares line through each edge band, the fibre's width between
// them along the perpendicular to their mean direction, and the marks of both.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chain/fit_line.hpp"
#include "chain/pass_timer.hpp"
#include "chain/pipeline.hpp"
#include "kernels/checked_float.hpp"
#include "kernels/filters.hpp"
#include "quality/edge_measurement.hpp"
#include "quality/fit_quality.hpp"

namespace merovac {

namespace {

// The width's float operations, each rounded to float and raising instead of giving NaN or
// infinity.
float mul(float a, float b) { return checkedResult(a * b); }
float add(float a, float b) { return checkedResult(a + b); }
float sub(float a, float b) { return checkedResult(a - b); }
float root(float v) { return checkedResult(std::sqrt(v)); }

// The nearest integer, halves to even; none for a value beyond the 32-bit range.
std::optional<std::int32_t> nearestInt(float v) {
  const double rounded = std::nearbyint(double(v));
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

// The measurement from the start point (h, yU) on the upper line, in the middle column h,
// along the direction (P, Q) to the point (xI, yI) on the lower line.
struct WidthGeometry {
  float h, yU, P, Q, xI, yI, width;
};

WidthGeometry measureWidth(FittedLine upper, FittedLine lower, int W) {
  WidthGeometry g{};
  g.h = checkedToFloat(double(W) * 0.5);
  g.yU = add(mul(upper.a, g.h), upper.b);
  const float cU = root(add(mul(upper.a, upper.a), 1.0f));
  const float cL = root(add(mul(lower.a, lower.a), 1.0f));
  g.P = mul(add(checkedDiv(lower.a, cL), checkedDiv(upper.a, cU)), -0.5f);
  g.Q = mul(add(checkedDiv(1.0f, cL), checkedDiv(1.0f, cU)), 0.5f);
  // P = 0 (a horizontal fibre, or mirrored slopes): the perpendicular is the column x = h.
  g.xI = g.P == 0.0f ? g.h
                     : checkedDiv(sub(sub(g.yU, checkedDiv(mul(g.h, g.Q), g.P)), lower.b),
                                  sub(lower.a, checkedDiv(g.Q, g.P)));
  g.yI = add(mul(g.xI, lower.a), lower.b);
  const float dy = sub(g.yU, g.yI);
  const float dx = sub(g.h, g.xI);
  g.width = root(add(mul(dy, dy), mul(dx, dx)));
  return g;
}

void markInside(TMarkPlane& marks, int W, int H, std::optional<std::int32_t> x,
                std::optional<std::int32_t> y) {
  if (x && y && *x >= 0 && *x < W && *y >= 0 && *y < H) marks(*x, *y) = 1;
}

// The width segment, then both lines, clipped to the picture. With P = 0 the segment's
// column is nearest(h): E = h and the row term is 0, so nothing divides by P.
void markResult(TMarkPlane& marks, int W, int H, const WidthGeometry& g, FittedLine upper,
                FittedLine lower) {
  const float E = sub(g.h, checkedDiv(mul(g.yU, g.P), g.Q));
  const std::optional<std::int32_t> y0 = nearestInt(g.yU);
  const std::optional<std::int32_t> y1 = nearestInt(g.yI);
  if (y0 && y1 && *y1 >= *y0) {
    // Rows outside the picture mark nothing, so only the rows inside are walked.
    const int last = std::min(*y1, H - 1);
    for (int y = std::max(*y0, 0); y <= last; ++y) {
      markInside(marks, W, H, nearestInt(add(checkedDiv(mul(float(y), g.P), g.Q), E)), y);
    }
  }
  for (int x = 0; x < W; ++x) {
    markInside(marks, W, H, x, nearestInt(add(mul(float(x), upper.a), upper.b)));
    markInside(marks, W, H, x, nearestInt(add(mul(float(x), lower.a), lower.b)));
  }
}

}  // namespace

void Pipeline::edgeLinesAndWidth() {
  const TimedPass step("edge_lines");
  measurement_ = {};
  const std::string heldResultPath = state_.File_MNC;
  if (!takeOverPredecessor(StageMNC, nullptr)) return;
  const int W = picture_.width();
  const int H = picture_.height();
  if (!state_.BatchMode) {
    log("----------");
    log(state_.File_MNC);
  }

  const auto fail = [this](const std::string& message) {
    log(message);
    frontEnd_.scrollLog();
    state_.StepFailed = true;
  };
  // Both bands are examined in every run, the upper first, so both can report.
  const auto fitBand = [&](const BandPoints& points, const std::string& side) {
    if (points.count() < MinFitPoints) {
      fail("Málo bodů pro MNČ! (" + side + ")");
      return std::optional<FittedLine>{};
    }
    const std::optional<FittedLine> line = FitLine(points.xs, points.ys);
    if (!line) fail("Nelze proložit přímku MNČ! (" + side + ")");
    return line;
  };
  const auto logFit = [this](int count, FittedLine line) {
    if (state_.BatchMode) return;
    log("poc pixlů: " + std::to_string(count));
    log("smernice: " + formatFloat(line.a));
    log("posunuti: " + formatFloat(line.b));
  };

  {
    const TimedPass pass("bands");
    const bool codedRowsHold = codedRowsWrites_ == state_.Data_Prah.anywhereWrites() &&
                               codedRowsSize_ == TStageSize{W, H};
    collectBands(std::as_const(state_.Data_Prah).data(), W, H, upperPoints_, lowerPoints_,
                 codedRowsHold ? &codedRows_ : nullptr);
  }
  const int upperCount = upperPoints_.count();
  const int lowerCount = lowerPoints_.count();
  state_.StepFailed = false;
  const std::optional<FittedLine> upper = fitBand(upperPoints_, "horni");
  if (upper) logFit(upperCount, *upper);
  const std::optional<FittedLine> lower = fitBand(lowerPoints_, "dolni");
  if (state_.StepFailed) {
    selectStage(StagePrah);
    state_.File_MNC = heldResultPath;
    return;
  }

  {
    const TimedPass pass("marks");
    state_.Data_Marks.zero(W, H);
  }
  logFit(lowerCount, *lower);
  const WidthGeometry g = measureWidth(*upper, *lower, W);
  log("prumer vlakna: " + formatFloat(g.width));
  frontEnd_.scrollLog();
  {
    const TimedPass pass("marks");
    markResult(state_.Data_Marks, W, H, g, *upper, *lower);
  }
  measurement_ = {upperCount, lowerCount, upper->a, upper->b, lower->a, lower->b, g.width,
                  assessFit(upperPoints_, *upper, lowerPoints_, *lower, W), {}, {g.h, g.yU, g.xI, g.yI}, W};
  if (stageGreenFilling_[StageMNC] == greenFilling_) {
    const TimedPass pass("edge_measurement");
    measurement_.edges = measureEdges({green_.data(), PlaneSize, W, H}, *upper, *lower);
  }
  if (!state_.BatchMode) selectStage(StageMNC);
}

}  // namespace merovac
