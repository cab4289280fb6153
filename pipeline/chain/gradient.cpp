// The second step: the gradient magnitude of the first filter's plane, rescaled to 0..255.

#include <optional>
#include <utility>

#include "chain/pass_timer.hpp"
#include "chain/pipeline.hpp"
#include "kernels/filters.hpp"

namespace merovac {

void Pipeline::gradient() {
  const TimedPass step("gradient");
  if (!takeOverPredecessor(StageGrad, &state_.Data_Grad, 6)) return;
  const int W = picture_.width();
  const int H = picture_.height();
  std::optional<TimedPass> pass(std::in_place, "gradient");
  PlaneScan scan = gradientMagnitude(std::as_const(state_.Data_LPF1).data(), W, H,
                                     state_.Data_Grad.windowCells());
  pass.reset();
  // The rescaling's range has one more column and row, zeroed above.
  scan.merge({0.0f, 0.0f, false});
  // Outside a batch run the stage is shown: drawn in the rescaling's pass.
  const bool drawn = !state_.BatchMode && frontEnd_.showsPicture();
  NormalizePlane(state_.Data_Grad.windowCells(), W, H, drawn ? picture_.buffer() : nullptr, &scan);
  if (!state_.BatchMode) selectStage(StageGrad, drawn);
}

}  // namespace merovac
