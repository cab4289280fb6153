/*
 * Builds fibres as polylines and draws them into a grey picture. Each fibre is first marked on a
 * grid finer than the pixels; the marks are then counted into levels per pixel, which are lit,
 * blurred, given noise and rounded to bytes, in that order. Noise follows the blur so that it
 * stays independent from pixel to pixel. The blur and the block compression are shared with the
 * single-fibre drawing.
 */
#include "tools/fibre_mat.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace merovac::samples {
namespace {

constexpr int Sub = 4;  // samples per pixel each way

// Distance to the nearest point of the piece, not of its endless line: clamping t to 0..1 gives
// round ends, which fill the outer side of the joints between pieces. A piece of no length counts
// as a point, avoiding a division by zero.
double pieceDistance(double px, double py, const MatPoint& a, const MatPoint& b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double length2 = vx * vx + vy * vy;
  const double t = length2 > 0.0 ? std::clamp(((px - a.x) * vx + (py - a.y) * vy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(px - a.x - t * vx, py - a.y - t * vy);
}

std::uint8_t toGreyByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

MatFibre straightFibre(double x, double y, double angleDegrees, double width, double reach, double bendPx) {
  MatFibre fibre;
  fibre.width = width;
  const double a = angleDegrees * std::numbers::pi / 180.0;
  // The sine is negated because y grows downward, so a positive angle turns counter-clockwise on
  // the screen.
  const double dx = std::cos(a), dy = -std::sin(a);
  // Pieces are at most 8 px long: a reach of 300 gives 600 / 8 = 75 pieces and 76 points.
  const int pieces = std::max(1, int(std::ceil(2.0 * reach / 8.0)));
  for (int k = 0; k <= pieces; ++k) {
    const double s = -reach + 2.0 * reach * double(k) / double(pieces);
    // The offset is 0 at both ends and `bendPx` in the middle, so a bent fibre passes that far
    // from (x, y).
    const double across = bendPx * std::sin(std::numbers::pi * double(k) / double(pieces));
    fibre.centreline.push_back({x + s * dx - across * dy, y + s * dy + across * dx});
  }
  return fibre;
}

std::vector<std::uint8_t> drawMat(const std::vector<MatFibre>& fibres, const MatLook& look) {
  const int W = look.width, H = look.height, SW = W * Sub, SH = H * Sub;
  // 0 background, 1 a charging band, 2 inside: a fibre's inside covers another's band.
  std::vector<std::uint8_t> samples(std::size_t(SW) * std::size_t(SH), 0);
  for (const MatFibre& fibre : fibres) {
    const double half = fibre.width / 2.0;
    for (std::size_t k = 0; k + 1 < fibre.centreline.size(); ++k) {
      const MatPoint& a = fibre.centreline[k];
      const MatPoint& b = fibre.centreline[k + 1];
      // The box of samples the piece can touch, cut to the grid; a piece wholly outside leaves an
      // empty loop. Pixel x owns samples 4x to 4x + 3, whose centres lie at x - 0.375 to x +
      // 0.375, hence the 0.5.
      const int x0 = std::max(0, int(std::floor((std::min(a.x, b.x) - half + 0.5) * Sub)));
      const int x1 = std::min(SW - 1, int(std::ceil((std::max(a.x, b.x) + half + 0.5) * Sub)));
      const int y0 = std::max(0, int(std::floor((std::min(a.y, b.y) - half + 0.5) * Sub)));
      const int y1 = std::min(SH - 1, int(std::ceil((std::max(a.y, b.y) + half + 0.5) * Sub)));
      for (int sy = y0; sy <= y1; ++sy)
        for (int sx = x0; sx <= x1; ++sx) {
          // The sample's centre in pixel coordinates.
          const double px = (double(sx) + 0.5) / Sub - 0.5, py = (double(sy) + 0.5) / Sub - 0.5;
          const double d = pieceDistance(px, py, a, b);
          std::uint8_t& s = samples[std::size_t(sy) * std::size_t(SW) + std::size_t(sx)];
          // Marks only ever rise, so the order of the fibres does not matter. With no charging
          // width the first test takes every covered sample and no band arises.
          if (d < half - look.chargingWidth) s = 2;
          else if (d < half) s = std::max<std::uint8_t>(s, 1);
        }
    }
  }
  std::vector<double> levels(std::size_t(W) * std::size_t(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int covered = 0, band = 0;
      for (int sy = 0; sy < Sub; ++sy)
        for (int sx = 0; sx < Sub; ++sx) {
          const std::uint8_t s = samples[std::size_t(y * Sub + sy) * std::size_t(SW) + std::size_t(x * Sub + sx)];
          covered += s > 0 ? 1 : 0;
          band += s == 1 ? 1 : 0;
        }
      // With background 200 and fibre 60, 8 covered samples of 16 give 200 - 0.5 * 140 = 130.
      const double share = double(covered) / (Sub * Sub), bandShare = double(band) / (Sub * Sub);
      // A `rampShare` of 0.3 runs from 1.15 at the left to about 0.85 at the right.
      const double light = 1.0 - look.rampShare * (double(x) / double(W) - 0.5);
      levels[std::size_t(y) * std::size_t(W) + std::size_t(x)] =
          light * (look.background + share * (look.fibre - look.background) + bandShare * look.chargingLevel);
    }
  if (look.blur > 0.0) blur(levels, W, H, look.blur);
  NoiseSource random(look.seed);
  std::vector<std::uint8_t> bgr(std::size_t(W) * std::size_t(H) * 3);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    double v = levels[i];
    if (look.noise > 0.0) {
      // Box and Muller.
      const double u1 = std::max(random.next(), 1e-300), u2 = random.next();
      v += look.noise * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }
    bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = toGreyByte(v);
  }
  if (look.jpegQuality > 0) jpegBlocks(bgr, W, H, 1, look.jpegQuality);
  return bgr;
}

}  // namespace merovac::samples
