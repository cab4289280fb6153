#include "report/fibre_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "report/caption_strip.hpp"

namespace merovac {
namespace {

constexpr Bgr okColour{0, 200, 0};
constexpr Bgr suspectColour{0, 140, 255};

void drawLine(Picture& picture, EdgePoint a, EdgePoint b, Bgr colour) {
  const int steps = std::max(1, int(std::ceil(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)))));
  for (int k = 0; k <= steps; ++k) {
    const double t = double(k) / double(steps);
    const long x = std::lround(a.x + t * (b.x - a.x)), y = std::lround(a.y + t * (b.y - a.y));
    if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
      setPixel(picture.buffer(), picture.width(), int(x), int(y), colour);
  }
}

}  // namespace

Picture fibreOverlay(const Picture& picture, const FibreSurvey& survey) {
  Picture view = picture;
  const int scale = 1 + picture.width() / 800;
  for (const FibreSegment& s : survey.segments) {
    const Bgr colour = s.ok() ? okColour : suspectColour;
    for (const std::vector<EdgePoint>* edge : {&s.firstEdge, &s.secondEdge})
      for (std::size_t k = 0; k + 1 < edge->size(); ++k) drawLine(view, (*edge)[k], (*edge)[k + 1], colour);
    drawText(view.buffer(), view.width(), view.height(), int(std::lround(s.centreX)) + 2 * scale,
             int(std::lround(s.centreY)) - 3 * scale, std::to_string(s.id), colour, scale);
  }
  return view;
}

}  // namespace merovac
