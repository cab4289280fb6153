#pragma once

#include <string>

#include "measurement/measurement.hpp"
#include "chain/picture.hpp"

namespace merovac {

// The picture with a strip below it that holds `text` in white capitals on dark red,
// wrapped at blanks to the picture's width; the picture's own pixels stay as they are.
// Letters, digits, blanks and . , : - _ = / ( ) % are drawn (letters as capitals), any
// other character as ?. The letters grow with the picture: 6 x 9 pixels per character
// up to 799 pixels of width, twice that from 800, and so on.
Picture withCaptionStrip(const Picture& picture, const std::string& text);

// The caption of a suspect width's result view: the width and every quality figure by its
// table name, e.g. "SUSPECT WIDTH 562.43 PX: angle_deg=24.40 upper_rms_px=1.20 ...".
std::string suspectCaption(const Measurement& measurement);

}  // namespace merovac
