#pragma once

#include <cstdint>
#include <string>

#include "fibres/grey_plane.hpp"

namespace merovac {

// Which fibres to look for: darker or brighter than the background, or whichever the picture
// shows: the side of the threshold whose ridge of the distance map is the more even (a band's
// ridge lies at its half width all along, the gaps between fibres are polygons whose ridge
// runs from their corners to their middle) by more than ClearlyMoreEven times, else the side
// with fewer pixels (a wide fibre between two bands of background).
enum class Polarity { Auto, Dark, Bright };
inline constexpr double ClearlyMoreEven = 1.5;

// "auto", "dark", "bright".
const char* polarityName(Polarity polarity);

// A 5 x 5 binomial smoothing (weights 1 4 6 4 1 each way, the sum over 256 rounded to the
// nearest integer, halves up), the picture's border repeated outwards. Integer arithmetic.
GreyPlane smoothBinomial(const GreyPlane& levels);

// Otsu's threshold of the levels: the level t that best splits them into <= t and > t (the
// largest between-class variance; of equal ones the lowest t). None (-1) for a picture of
// one level.
int otsuThreshold(const GreyPlane& levels);

// How uneven the ridge of the mask's distance map is, on every second cell each way: the
// standard deviation over the mean of the distances at cells no 4-neighbour of which lies
// further from the background; 0 for fewer than two such cells.
double ridgeSpread(const GreyPlane& mask);

struct FibreMask {
  GreyPlane mask;  // 1 fibre, 0 background
  int threshold = -1;
  Polarity polarity = Polarity::Dark;  // as found, never Auto
};

// The fibres' pixels: smoothed levels on the fibres' side of Otsu's threshold, components of
// fewer than MinFibreArea pixels dropped, holes of fewer than MinHoleArea pixels filled.
inline constexpr int MinFibreArea = 40;
inline constexpr int MinHoleArea = 40;
FibreMask findFibreMask(const GreyPlane& green, Polarity polarity);

}  // namespace merovac
