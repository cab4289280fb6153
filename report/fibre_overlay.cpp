/*
 * Draws the located edges of a survey's segments into a raw pixel buffer. drawFibreSegments goes
 * through the segments once, each as two chains of lines, and draws the highlighted one again
 * last. Coordinates stay in measured pixels until drawLine and drawSegment divide them by the
 * canvas's shrink.
 */
#include "report/fibre_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "report/caption_strip.hpp"

namespace merovac {
namespace {

struct Canvas {
  std::uint8_t* bgr;
  int W, H, shrink;
};

// Steps along the longer axis, so neighbouring points lie at most one pixel apart and the line has
// no gaps. With shrink 2, (0,0) to (8,4) becomes (0,0) to (4,2) in 4 steps.
void drawLine(const Canvas& canvas, EdgePoint a, EdgePoint b, Bgr colour, int halfWidth) {
  const double s = double(canvas.shrink);
  const double ax = a.x / s, ay = a.y / s, bx = b.x / s, by = b.y / s;
  // At least one step, or two equal points would divide zero by zero below.
  const int steps = std::max(1, int(std::ceil(std::max(std::abs(bx - ax), std::abs(by - ay)))));
  for (int k = 0; k <= steps; ++k) {
    const double t = double(k) / double(steps);
    const long x = std::lround(ax + t * (bx - ax)), y = std::lround(ay + t * (by - ay));
    for (long dx = -halfWidth; dx <= halfWidth; ++dx)
      for (long dy = -halfWidth; dy <= halfWidth; ++dy)
        if (x + dx >= 0 && y + dy >= 0 && x + dx < canvas.W && y + dy < canvas.H)
          setPixel(canvas.bgr, canvas.W, int(x + dx), int(y + dy), colour);
  }
}

void drawSegment(const Canvas& canvas, const FibreSegment& s, Bgr colour, int halfWidth, bool id) {
  for (const std::vector<EdgePoint>* edge : {&s.firstEdge, &s.secondEdge})
    for (std::size_t k = 0; k + 1 < edge->size(); ++k) drawLine(canvas, (*edge)[k], (*edge)[k + 1], colour, halfWidth);
  if (!id) return;
  // Integer division: a canvas 1600 wide gives scale 3, so the id starts 6 pixels right of the
  // centre and 9 above it.
  const int scale = 1 + canvas.W / 800;
  drawText(canvas.bgr, canvas.W, canvas.H, int(std::lround(s.centreX / double(canvas.shrink))) + 2 * scale,
           int(std::lround(s.centreY / double(canvas.shrink))) - 3 * scale, std::to_string(s.id), colour, scale);
}

}  // namespace

void drawFibreSegments(std::uint8_t* bgr, int W, int H, const FibreSurvey& survey, int shrink, bool ids,
                       std::optional<int> highlighted) {
  const Canvas canvas{bgr, W, H, std::max(1, shrink)};
  const FibreSegment* chosen = nullptr;
  for (const FibreSegment& s : survey.segments) {
    // An empty `highlighted` equals no id, so nothing is then drawn twice.
    if (highlighted == s.id) chosen = &s;
    drawSegment(canvas, s, s.ok() ? FibreOkColour : FibreSuspectColour, 0, ids);
  }
  if (chosen) drawSegment(canvas, *chosen, FibreHighlightColour, 1, ids);
}

Picture fibreOverlay(const Picture& picture, const FibreSurvey& survey, std::optional<int> highlighted) {
  Picture view = picture;
  drawFibreSegments(view.buffer(), view.width(), view.height(), survey, 1, true, highlighted);
  return view;
}

}  // namespace merovac
