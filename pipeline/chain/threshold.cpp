// The fourth step: the threshold, then the two edge bands found by flood fills from the
// middle column of the rendered picture and read back into the plane as codes.

#include <utility>

#include "chain/flood_fill.hpp"
#include "chain/pass_timer.hpp"
#include "chain/pipeline.hpp"
#include "kernels/render.hpp"

namespace merovac {

void Pipeline::thresholdAndIdentify() {
  const TimedPass step("threshold");
  if (!takeOverPredecessor(StagePrah, &state_.Data_Prah)) return;
  codedRowsWrites_.reset();
  parametersUsed_.prah = frontEnd_.prahValue();
  const float c = static_cast<float>(parametersUsed_.prah);
  const int W = picture_.width();
  const int H = picture_.height();
  TStagePlane& prah = state_.Data_Prah;
  {
    const TimedPass pass("threshold");
    thresholdWindow(std::as_const(state_.Data_LPF2).data(), W, H, c, prah.windowCells());
  }
  // Where the picture is seen, the fills work on the rendered pixels, so the stage is
  // rendered in a batch run too. (Cut and drawn in one pass, the plane is written in the
  // drawing's order: slower, measured.)
  selectStage(StagePrah);

  // The seeds are found in the plane as the cut left it; each fill's target colour is the
  // picture's at its seed, so a lower seed inside the region the upper fill has just made
  // blue recolours it green.
  const int xm = W / 2;
  const auto firstWhite = [&](int from, int to, int step) {
    for (int y = from; y != to + step; y += step)
      if (std::as_const(prah)(xm, y) == 255.0f) return y;
    return -1;
  };
  const int upperSeed = firstWhite(0, H / 2, 1);
  const int lowerSeed = firstWhite(H - 1, H / 2, -1);
  if (!frontEnd_.showsPicture()) {
    // No one sees the drawing: the plane is filled with the codes that reading the filled
    // drawing back would give it.
    const TimedPass pass("fills");
    codedRows_.upper.assign(std::size_t(W), {H, -1});
    codedRows_.lower.assign(std::size_t(W), {H, -1});
    floodFill(prah.windowCells(), W, H, xm, upperSeed, CodeUpper, &codedRows_.upper);
    floodFill(prah.windowCells(), W, H, xm, lowerSeed, CodeLower, &codedRows_.lower);
    codedRowsWrites_ = prah.anywhereWrites();
    codedRowsSize_ = {W, H};
  } else {
    {
      const TimedPass pass("fills");
      floodFill(picture_, xm, upperSeed, UpperFill);
      floodFill(picture_, xm, lowerSeed, LowerFill);
    }
    const TimedPass pass("read_back");
    readBackCodes(picture_.buffer(), W, H, prah.windowCells());
  }
  // Where it is seen, the picture shows what the display would draw now: the fills coloured
  // exactly the pixels whose cells the read-back has given the codes, and the rest is still
  // the cut's black and white.
  if (!state_.BatchMode) selectStage(StagePrah, true);
}

}  // namespace merovac
