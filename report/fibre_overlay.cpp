#include "report/fibre_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "report/caption_strip.hpp"

namespace merovac {
namespace {

void drawLine(Picture& picture, EdgePoint a, EdgePoint b, Bgr colour, int halfWidth) {
  const int steps = std::max(1, int(std::ceil(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)))));
  for (int k = 0; k <= steps; ++k) {
    const double t = double(k) / double(steps);
    const long x = std::lround(a.x + t * (b.x - a.x)), y = std::lround(a.y + t * (b.y - a.y));
    for (long dx = -halfWidth; dx <= halfWidth; ++dx)
      for (long dy = -halfWidth; dy <= halfWidth; ++dy)
        if (x + dx >= 0 && y + dy >= 0 && x + dx < picture.width() && y + dy < picture.height())
          setPixel(picture.buffer(), picture.width(), int(x + dx), int(y + dy), colour);
  }
}

void drawSegment(Picture& view, const FibreSegment& s, Bgr colour, int halfWidth, int scale) {
  for (const std::vector<EdgePoint>* edge : {&s.firstEdge, &s.secondEdge})
    for (std::size_t k = 0; k + 1 < edge->size(); ++k) drawLine(view, (*edge)[k], (*edge)[k + 1], colour, halfWidth);
  drawText(view.buffer(), view.width(), view.height(), int(std::lround(s.centreX)) + 2 * scale,
           int(std::lround(s.centreY)) - 3 * scale, std::to_string(s.id), colour, scale);
}

}  // namespace

Picture fibreOverlay(const Picture& picture, const FibreSurvey& survey, std::optional<int> highlighted) {
  Picture view = picture;
  const int scale = 1 + picture.width() / 800;
  const FibreSegment* chosen = nullptr;
  for (const FibreSegment& s : survey.segments) {
    if (highlighted == s.id) chosen = &s;
    drawSegment(view, s, s.ok() ? FibreOkColour : FibreSuspectColour, 0, scale);
  }
  if (chosen) drawSegment(view, *chosen, FibreHighlightColour, 1, scale);
  return view;
}

}  // namespace merovac
