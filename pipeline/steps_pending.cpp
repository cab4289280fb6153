// Placeholders for the steps after the first; each moves to its own file when written.

#include "error.hpp"
#include "pipeline.hpp"

namespace merovac {

void Pipeline::gradient() { throw Error("not built yet"); }
void Pipeline::lowPassFilter2() { throw Error("not built yet"); }
void Pipeline::thresholdAndIdentify() { throw Error("not built yet"); }
void Pipeline::edgeLinesAndWidth() { throw Error("not built yet"); }
void Pipeline::batch() { throw Error("not built yet"); }
void Pipeline::displayStage() {}

}  // namespace merovac
