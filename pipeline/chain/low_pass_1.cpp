// The first step: picture intake, size checks and the low-pass filter of the green channel.

#include <algorithm>
#include <climits>
#include <optional>

#include "chain/pass_timer.hpp"
#include "chain/pipeline.hpp"
#include "kernels/filters.hpp"
#include "kernels/gauss_kernel.hpp"
#include "kernels/render.hpp"

namespace merovac {

void Pipeline::lowPassFilter1() {
  const TimedPass step("low_pass_1");
  if (!state_.BatchMode) {
    if (frontEnd_.selectedFileCount() != 1) {
      log("Není vybrán přesně 1 soubor.");
      return;
    }
    state_.CurrentFile = pathInDirectory(frontEnd_.firstSelectedFileText());
  }
  parametersUsed_ = {frontEnd_.lpf1Value(), frontEnd_.lpf2Value(), frontEnd_.prahValue()};

  // The green bytes are taken while the rows are decoded, of every picture the working
  // plane can hold: those of a picture the checks then refuse are never read. Where no one
  // sees the picture, they are all the step needs of its pixels.
  std::uint8_t* green = green_.data();
  const auto takeGreen = [green](const std::uint8_t* firstRow, std::ptrdiff_t rowStep,
                                 int width, int yBegin, int yEnd) {
    if (width < PlaneSize && yEnd < PlaneSize)
      readGreenRows(firstRow, rowStep, width, yBegin, yEnd, green);
  };
  ++greenFilling_;  // whatever the load then gives, the plane's earlier content is gone
  std::optional<TimedPass> load(std::in_place, "load");
  const PictureSize declared =
      picture_.loadFromFile(state_.CurrentFile, takeGreen, frontEnd_.showsPicture());
  load.reset();
  state_.StepFailed = false;
  refusals_.clear();

  // The size the file declares: a picture too large to be decoded is refused all the same.
  const int W = int(std::min<std::int64_t>(declared.width, INT_MAX));
  const int H = int(std::min<std::int64_t>(declared.height, INT_MAX));
  const auto refuse = [this](Refusal refusal) {
    if (!state_.StepFailed && !state_.BatchMode) {
      log("----------");
      log(state_.CurrentFile);
    }
    log(refusalLine(refusal));
    state_.StepFailed = true;
    refusals_.push_back(refusal);
  };
  for (const Refusal refusal : pictureSizeRefusals(W, H)) refuse(refusal);
  if (state_.StepFailed) {
    frontEnd_.setItemIndex(-1);
    frontEnd_.scrollLog();
    return;
  }

  state_.File_LPF1 = state_.CurrentFile;
  state_.StageSize[StageLPF1] = {W, H};
  {
    const TimedPass pass("zero");
    state_.Data_LPF1.zeroOutside(4, W - 5, 4, H - 5, W, H);  // the convolution writes the rest
  }
  stageGreenFilling_[StageLPF1] = greenFilling_;
  const TKernel9 K = GaussKernel(parametersUsed_.lpf1);
  {
    const TimedPass pass("convolve");
    convolve9x9(green_.data(), W, H, K, state_.Data_LPF1.windowCells());
  }

  if (!state_.BatchMode) selectStage(StageLPF1);
}

}  // namespace merovac
