// The third step: a Gaussian low-pass filter of the gradient plane, rescaled to 0..255.

#include <utility>

#include "chain/pass_timer.hpp"
#include "chain/pipeline.hpp"
#include "kernels/filters.hpp"
#include "kernels/gauss_kernel.hpp"

namespace merovac {

void Pipeline::lowPassFilter2() {
  const TimedPass step("low_pass_2");
  if (!takeOverPredecessor(StageLPF2, &state_.Data_LPF2)) return;
  parametersUsed_.lpf2 = frontEnd_.lpf2Value();
  const TKernel9 K = GaussKernel(parametersUsed_.lpf2);
  const int W = picture_.width();
  const int H = picture_.height();
  {
    const TimedPass pass("convolve");
    convolve9x9(std::as_const(state_.Data_Grad).data(), W, H, K, state_.Data_LPF2.windowCells());
  }
  // Outside a batch run the stage is shown: drawn in the rescaling's pass.
  const bool drawn = !state_.BatchMode && frontEnd_.showsPicture();
  NormalizePlane(state_.Data_LPF2.windowCells(), W, H, drawn ? picture_.buffer() : nullptr);
  if (!state_.BatchMode) selectStage(StageLPF2, drawn);
}

}  // namespace merovac
