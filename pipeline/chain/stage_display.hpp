#pragma once

#include <string>

#include "chain/picture.hpp"
#include "chain/stage_state.hpp"

namespace merovac {

// Renders stage 0..4 into the picture and returns the text for the label over it: the
// stage's path. A stage without a result empties the picture and gives "". Stages 0..3 are
// drawn from their planes at their stage size; stage 4 loads its picture file (the
// loader's errors leave as Error, before any mark is drawn) and paints the marks red.
std::string renderStage(const PipelineState& state, int stage, Picture& picture);

}  // namespace merovac
