// The fourth step: the threshold, then the two edge bands found by flood fills from the
// middle column of the rendered picture and read back into the plane as codes.

#include "chain/flood_fill.hpp"
#include "chain/pass_timer.hpp"
#include "chain/pipeline.hpp"
#include "kernels/render.hpp"

namespace merovac {

void Pipeline::thresholdAndIdentify() {
  const TimedPass step("threshold");
  if (!takeOverPredecessor(StagePrah, &state_.Data_Prah)) return;
  const float c = static_cast<float>(frontEnd_.prahValue());
  const int W = picture_.width();
  const int H = picture_.height();
  TStagePlane& prah = state_.Data_Prah;
  {
    const TimedPass pass("threshold");
    thresholdWindow(state_.Data_LPF2.data(), W, H, c, prah.data());
  }
  // The fills work on the rendered pixels, so the stage is rendered in a batch run too. (Cut
  // and drawn in one pass, the plane is written in the drawing's order: slower, measured.)
  selectStage(StagePrah);

  // The seeds are found in the plane; each fill's target colour is the picture's at its seed,
  // so a lower seed inside the region the upper fill has just made blue recolours it green.
  const int xm = W / 2;
  const auto fillFirstWhite = [&](int from, int to, int step, Bgr colour) {
    for (int y = from; y != to + step; y += step) {
      if (prah(xm, y) == 255.0f) {
        floodFill(picture_, xm, y, colour);
        return;
      }
    }
  };
  {
    const TimedPass pass("fills");
    fillFirstWhite(0, H / 2, 1, UpperFill);
    fillFirstWhite(H - 1, H / 2, -1, LowerFill);
  }
  {
    const TimedPass pass("read_back");
    readBackCodes(picture_.buffer(), W, H, prah.data());
  }
  // The picture shows what the display would draw now: the fills coloured exactly the pixels
  // whose cells the read-back has given the codes, and the rest is still the cut's black and
  // white.
  if (!state_.BatchMode) selectStage(StagePrah, true);
}

}  // namespace merovac
