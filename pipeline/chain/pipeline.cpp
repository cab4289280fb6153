/*
 * Gives the steps their common start and end: a step takes over its predecessor's path, size and
 * green filling, or stops when there is no result to take, and later selects its own stage through
 * the front end.
 */
#include "chain/pipeline.hpp"

#include "chain/pass_timer.hpp"
#include "settings/number_text.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {

Pipeline::Pipeline(FrontEnd& frontEnd, std::string decimalSeparator)
    : frontEnd_(frontEnd), decimalSeparator_(std::move(decimalSeparator)) {}

std::string Pipeline::pathInDirectory(const std::string& name) const {
  return pathInFolder(frontEnd_.directory(), name);
}

std::string Pipeline::formatFloat(float value) const {
  return formatLogFloat(value, decimalSeparator_);
}

void Pipeline::selectStage(int stage, bool drawn) {
  frontEnd_.setItemIndex(-1);
  // Holds the stage only during the second call; the -1 selected before it makes selecting the
  // current stage again a change.
  drawnStage_ = drawn ? stage : -1;
  frontEnd_.setItemIndex(stage);
  drawnStage_ = -1;
}

// The stage must be at least 1, since stage - 1 indexes the arrays.
bool Pipeline::takeOverPredecessor(int stage, TStagePlane* plane, int margin) {
  const std::string& previous = state_.stagePath(stage - 1);
  if (previous.empty()) {
    log("Výsledek přdchozího kroku neexistuje\r\n=> není co dělat.");
    return false;
  }
  state_.stagePath(stage) = previous;
  stageGreenFilling_[std::size_t(stage)] = stageGreenFilling_[std::size_t(stage - 1)];
  state_.StageSize[stage] = state_.StageSize[stage - 1];
  picture_.setWidth(state_.StageSize[stage].Width);
  picture_.setHeight(state_.StageSize[stage].Height);
  if (plane != nullptr) {
    // With W = 200 and margin 8 the window ends at column 192 and the plane's box at 195, which is
    // W-5.
    const TimedPass pass("zero");
    // A step whose window is narrower than the rescaling's (x and y up to W-5, H-5) rescales
    // the zeroed cells between the two as well.
    plane->zeroOutside(4, picture_.width() - margin, 4, picture_.height() - margin,
                       picture_.width(), picture_.height(), margin - 5);
  }
  return true;
}

}  // namespace merovac
