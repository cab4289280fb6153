#pragma once

#include "chain/picture.hpp"
#include "kernels/render.hpp"

namespace merovac {

// Surface fill on the picture buffer: every pixel that has the seed's colour (read at the
// time of the call) and is 4-connected to the seed (left, right, up, down) through pixels of
// that colour takes `fill`. Iterative, so a region of the largest picture cannot overflow
// the call stack. A seed outside the picture, or a seed already of the fill colour, changes
// nothing.
void floodFill(Picture& picture, int seedX, int seedY, Bgr fill);

}  // namespace merovac
