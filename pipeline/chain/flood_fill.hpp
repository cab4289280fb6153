#pragma once

#include "chain/fit_line.hpp"
#include "chain/picture.hpp"
#include "chain/stage_state.hpp"
#include "kernels/render.hpp"

namespace merovac {

// Surface fill on the picture buffer: every pixel that has the seed's colour (read at the
// time of the call) and is 4-connected to the seed (left, right, up, down) through pixels of
// that colour takes `fill`. Iterative, so a region of the largest picture cannot overflow
// the call stack. A seed outside the picture, or a seed already of the fill colour, changes
// nothing.
void floodFill(Picture& picture, int seedX, int seedY, Bgr fill);

// The same fill on the cells x in 0..W-1, y in 0..H-1 of a column-major plane: every cell
// equal to the seed's value and 4-connected to it through such cells takes `fill`: on the
// threshold's plane of 0 and 255 with the codes as fills, the cells that filling its drawing
// and reading the codes back give.
// With `painted` (W spans), each column's span widens to the rows it paints.
void floodFill(float* plane, int W, int H, int seedX, int seedY, float fill,
               RowSpans* painted = nullptr);

}  // namespace merovac
