/*
 * Draws a stage's stored result into the picture and shows its file path in the label.
 * displayStage takes the stage from the selector and calls renderStage, unless the step has just
 * drawn it or no one sees the picture; then only the path is looked up.
 */
#include "chain/stage_display.hpp"

#include "chain/pass_timer.hpp"
#include "chain/pipeline.hpp"
#include "kernels/render.hpp"

namespace merovac {

std::string renderStage(const PipelineState& state, int stage, Picture& picture) {
  const std::string& path = state.stagePath(stage);
  if (path.empty()) {
    // Without a result the picture is emptied, and the empty text returned clears the label.
    picture.clear();
    return {};
  }
  if (stage == StageMNC) {
    {
      const TimedPass pass("load");
      // The marks are painted over the file's own pixels, so it is loaded again, which also sets
      // the size used below.
      picture.loadFromFile(path);
    }
    const TimedPass pass("paint_marks");
    paintMarks(state.Data_Marks.data(), picture.width(), picture.height(), picture.buffer());
    return path;
  }
  const TimedPass pass("render");
  picture.setWidth(state.StageSize[stage].Width);
  picture.setHeight(state.StageSize[stage].Height);
  const float* plane = state.stagePlane(stage).data();
  if (stage == StagePrah)
    renderWithCodes(plane, picture.width(), picture.height(), picture.buffer());
  else
    renderGrey(plane, picture.width(), picture.height(), picture.buffer());
  return path;
}

void Pipeline::displayStage() {
  const TimedPass pass("display");
  const int stage = frontEnd_.itemIndex();
  // A stage that its step has just drawn is not drawn again, nor one that no one would see.
  const bool draw = frontEnd_.showsPicture();
  // At -1 the label and the pixels stay as they were.
  if (stage >= 0 && stage < StageCount)
    frontEnd_.setLabelCaption(stage == drawnStage_ || !draw
                                  ? state_.stagePath(stage)
                                  : renderStage(state_, stage, picture_));
  if (draw) frontEnd_.pictureRendered();
}

}  // namespace merovac
