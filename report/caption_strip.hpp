#pragma once

#include <string>

#include "measurement/measurement.hpp"
#include "chain/picture.hpp"
#include "kernels/render.hpp"

namespace merovac {

// The picture with a strip below it that holds `text` in white capitals on dark red,
// wrapped at blanks to the picture's width; the picture's own pixels stay as they are.
// Letters, digits, blanks and . , : - _ = / ( ) % are drawn (letters as capitals), any
// other character as ?. The letters grow with the picture: 6 x 9 pixels per character
// up to 799 pixels of width, twice that from 800, and so on.
Picture withCaptionStrip(const Picture& picture, const std::string& text);

// `text` in the caption's 5 x 7 glyphs, each pixel `scale` x `scale`, 6 * scale per character,
// its top left corner at (left, top) of a picture buffer of W x H pixels; clipped to it.
void drawText(std::uint8_t* bgr, int W, int H, int left, int top, const std::string& text, Bgr colour, int scale);

// The caption of a suspect width's result view: the width and every quality figure by its
// table name, e.g. "SUSPECT WIDTH 562.43 PX: angle_deg=24.40 upper_rms_px=1.20 ...".
std::string suspectCaption(const Measurement& measurement);

}  // namespace merovac
