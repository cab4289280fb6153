/*
 * Draws one synthetic fibre, with optional troubles, into a blue-green-red byte picture whose
 * green channel carries the fibre. A noise-free level is computed for each pixel from its position
 * along and across the fibre's axis; the whole scene is then blurred or convolved, given row and
 * pixel noise, rounded to bytes and finally block-compressed. That order matters, since noise
 * added earlier would be smoothed away. Generators seeded separately from the layout's seed keep
 * trouble positions, row noise and pixel noise from disturbing one another. The blur and the block
 * compression also work on their own for other drawings.
 */
#include "tools/fibre_picture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace merovac::samples {
namespace {

// Rises from 0 to 1 with no slope at either end, and maps 0.5 to 0.5, which keeps an edge's
// halfway level on the edge.
double smoothstep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// 0.5 exactly on an edge, 1 inside the fibre, 0 outside.
double insideShare(double across, double halfWidth, double edgeBlur) {
  // A sharp edge is handled apart because the formula below divides by `edgeBlur`.
  if (edgeBlur == 0.0) return across < halfWidth ? 1.0 : across == halfWidth ? 0.5 : 0.0;
  // The transition is `edgeBlur` wide and centred on the edge: with a half width of 10 and a blur
  // of 4, a point at 9 gives smoothstep(0.75) = 0.84, and one at 12 gives 0.
  return smoothstep((halfWidth - across) / edgeBlur + 0.5);
}

// Noise of the given shape and size (a triangle's peak, a Gaussian's sigma).
double noiseSample(NoiseSource& random, NoiseShape shape, double size) {
  // Both shapes take exactly two numbers from the generator, so changing the shape does not shift
  // the sequence for later pixels.
  if (shape == NoiseShape::Triangular) return (random.next() + random.next() - 1.0) * size;
  // Box-Muller; 1 - next() lies in (0, 1], so the logarithm is finite.
  const double radius = std::sqrt(-2.0 * std::log(1.0 - random.next()));
  return radius * std::cos(2.0 * std::numbers::pi * random.next()) * size;
}

std::uint8_t toByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// A bump `width` wide peaking at width / 2 from 0, for a rim or a halo; d in pixels.
double bump(double d, double width) {
  // At d = 0 and d = width, u is -2 and 2, where the bump has fallen to exp(-4), about 0.02. The
  // width must not be 0.
  const double u = (d - width / 2) / (width / 4);
  return std::exp(-u * u);
}

// The sign is read only for blotches, which may brighten or darken; specks and scratches always
// darken.
struct Spot {
  double x, y, radius, sign;
};

// The troubles drawn at random positions: from a generator of their own, so that the noise
// of a picture without them stays as it was.
struct Placed {
  std::vector<Spot> specks, blotches;
  std::vector<std::pair<Spot, Spot>> scratches;  // the two ends; the first's radius is the width
};

Placed place(const FibreLayout& f, double dirX, double dirY, double halfWidth) {
  // Specks, scratches and blotches share this one sequence in that order, so another speck moves
  // every scratch and blotch after it. Braced lists are evaluated left to right, which fixes the
  // order of the draws inside them.
  NoiseSource random(f.seed ^ 0x5DEECE66Dull);
  const auto uniform = [&](double low, double high) { return low + (high - low) * random.next(); };
  Placed placed;
  for (int i = 0; i < f.trouble.specks; ++i) {
    // Every third speck sits on the middle column.
    const double x = i % 3 == 0 ? f.width / 2 + uniform(-3, 3) : uniform(0, f.width);
    placed.specks.push_back({x, uniform(0, f.height), uniform(2, 6), -1});
  }
  for (int i = 0; i < f.trouble.scratches; ++i) {
    const double x = uniform(0, f.width), y = uniform(0, f.height);
    const double angle = uniform(0, std::numbers::pi), length = uniform(20, 60);
    placed.scratches.push_back({{x, y, uniform(0.7, 1.5), -1},
                                {x + length * std::cos(angle), y + length * std::sin(angle), 0, 0}});
  }
  if (f.trouble.blotchLevel != 0.0) {
    for (int i = 0; i < 12; ++i) {
      // Blotches are placed in the fibre's own directions, within its width, and then turned into
      // picture coordinates. The bend is not applied to these centres.
      const double along = uniform(-f.width / 2.0, f.width / 2.0);
      const double across = uniform(-halfWidth, halfWidth);
      placed.blotches.push_back({f.axisX + along * dirX - across * dirY,
                                 f.axisY + along * dirY + across * dirX,
                                 uniform(0.2, 0.6) * halfWidth + 3, random.next() < 0.5 ? -1.0 : 1.0});
    }
  }
  return placed;
}

double segmentDistance(double px, double py, const Spot& a, const Spot& b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  // The division needs two distinct ends, which holds because scratches are at least 20 px long.
  const double t = std::clamp(((px - a.x) * vx + (py - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(px - a.x - t * vx, py - a.y - t * vy);
}

}  // namespace

// Gaussian blur in place, split into a pass along rows and one along columns. Sigma must be above
// 0. The kernel is cut at three sigma: 1.5 gives a radius of 5 and 11 weights. Beyond the border
// the edge pixel is repeated.
void blur(std::vector<double>& levels, int W, int H, double sigma) {
  const int radius = int(std::ceil(3 * sigma));
  std::vector<double> kernel(std::size_t(2 * radius + 1));
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) sum += kernel[std::size_t(k + radius)] = std::exp(-0.5 * k * k / (sigma * sigma));
  // Weights summing to 1 leave a flat area at its level despite the cut tails.
  for (double& w : kernel) w /= sum;
  std::vector<double> pass(levels.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double v = 0;
      for (int k = -radius; k <= radius; ++k)
        v += kernel[std::size_t(k + radius)] * levels[std::size_t(y) * W + std::clamp(x + k, 0, W - 1)];
      pass[std::size_t(y) * W + x] = v;
    }
  // The columns are read from `pass`, so overwriting `levels` here cannot feed blurred values back
  // in.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double v = 0;
      for (int k = -radius; k <= radius; ++k)
        v += kernel[std::size_t(k + radius)] * pass[std::size_t(std::clamp(y + k, 0, H - 1)) * W + x];
      levels[std::size_t(y) * W + x] = v;
    }
}

// Imitates the loss of block compression on one channel: each 8 x 8 block is transformed, its
// coefficients are rounded to multiples of a step, and it is transformed back. Quality must be at
// least 1, as it is a divisor below 50, and is meant to go up to 100.
void jpegBlocks(std::vector<std::uint8_t>& bgr, int W, int H, int channel, int quality) {
  static constexpr int table[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,
                                    58, 60, 55, 14, 13,  16,  24,  40,  57, 69, 56, 14, 17,
                                    22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103,
                                    77, 24, 35, 55, 64,  81,  104, 113, 92, 49, 64, 78,  87,
                                    103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  // At quality 50 the scale is 100 and the table applies as it stands. Quality 70 gives 60,
  // turning an entry of 16 into (960 + 50) / 100 = 10; quality 100 gives 0, and the clamp then
  // makes every step 1.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  double q[64];
  for (int i = 0; i < 64; ++i) q[i] = std::clamp((table[i] * scale + 50) / 100, 1, 255);
  double c[8][8];
  // The cosine basis is orthonormal, so the same matrix serves the forward transform and, with its
  // indices exchanged, the inverse.
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x)
      c[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
  // Only whole blocks are processed: in a picture 700 wide, 87 blocks cover 696 columns and the
  // last 4 stay as they were.
  for (int by = 0; by + 8 <= H; by += 8)
    for (int bx = 0; bx + 8 <= W; bx += 8) {
      double block[8][8], coefficients[8][8];
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          block[y][x] = bgr[(std::size_t(by + y) * W + bx + x) * 3 + channel] - 128.0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
          double s = 0;
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) s += c[v][y] * c[u][x] * block[y][x];
          // This rounding is the only deliberate loss: with a step of 10, a coefficient of 23
          // becomes 20 and one of 4 vanishes.
          coefficients[v][u] = std::nearbyint(s / q[v * 8 + u]) * q[v * 8 + u];
        }
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          double s = 0;
          for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) s += c[v][y] * c[u][x] * coefficients[v][u];
          bgr[(std::size_t(by + y) * W + bx + x) * 3 + channel] = toByte(s + 128.0);
        }
    }
}

namespace {

// A point spread as integer taps (dx, dy, weight), its weights summing to 1: the shape is
// sampled on a 4 x 4 grid in each pixel it may reach.
struct Tap {
  int dx, dy;
  double weight;
};

// A disc wins when both a disc and a line are set. The line's angle is counted from the fibre's
// direction, passed in as `angle` in radians.
std::vector<Tap> kernelTaps(const Trouble& t, double angle) {
  std::vector<Tap> taps;
  double total = 0.0;
  // Empty cells are dropped, since convolve visits every tap for every pixel.
  const auto add = [&](int dx, int dy, double weight) {
    if (weight == 0.0) return;
    taps.push_back({dx, dy, weight});
    total += weight;
  };
  if (t.kernelDiscPx > 0.0) {
    // The dip reaches out to 1.25 r, and the extra pixel covers samples lying off a pixel's
    // centre. A radius of 4 gives offsets from -6 to 6.
    const double r = t.kernelDiscPx, reach = 1.25 * r + 1.0;
    for (int dy = -int(reach); dy <= int(reach); ++dy)
      for (int dx = -int(reach); dx <= int(reach); ++dx) {
        double weight = 0.0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) {
            const double d = std::hypot(dx + (sx - 1.5) / 4, dy + (sy - 1.5) / 4);
            // The outer 15 % of the radius can weigh more, and the ring outside the disc weighs
            // negatively, which makes edges overshoot.
            if (d < r) weight += 1.0 + (d > 0.85 * r ? t.kernelRim : 0.0);
            else if (d < 1.25 * r) weight -= t.kernelDip;
          }
        add(dx, dy, weight);
      }
  } else {
    // The line's points 1/8 px apart, each shared among its four nearest pixels.
    const double direction = angle + t.kernelLineAngleDegrees * std::numbers::pi / 180.0;
    // A line of 4 px gives 32 steps and 33 points. The caller ensures a length above 0, so `steps`
    // is at least 1 and can be divided by.
    const int steps = int(std::ceil(8 * t.kernelLinePx));
    // The margin of 2 leaves room for the neighbour at x0 + 1: a length of 5 gives reach 4 and
    // side 9, while the line spans 1.5 to 6.5 at most.
    const int reach = int(t.kernelLinePx / 2) + 2, side = 2 * reach + 1;
    std::vector<double> grid(std::size_t(side * side));
    for (int i = 0; i <= steps; ++i) {
      const double along = t.kernelLinePx * (double(i) / steps - 0.5);
      const double x = along * std::cos(direction) + reach, y = along * std::sin(direction) + reach;
      const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
      const double fx = x - x0, fy = y - y0;
      grid[std::size_t(y0 * side + x0)] += (1 - fx) * (1 - fy);
      grid[std::size_t(y0 * side + x0 + 1)] += fx * (1 - fy);
      grid[std::size_t((y0 + 1) * side + x0)] += (1 - fx) * fy;
      grid[std::size_t((y0 + 1) * side + x0 + 1)] += fx * fy;
    }
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) add(x - reach, y - reach, grid[std::size_t(y * side + x)]);
  }
  // The total includes the negative weights of a dip, so it must not come out at 0.
  for (Tap& tap : taps) tap.weight /= total;
  return taps;
}

// The picture seen through the taps, its edge pixels repeated beyond it.
void convolve(std::vector<double>& levels, int W, int H, const std::vector<Tap>& taps) {
  // A separate output is needed because later pixels still read the old levels around them.
  std::vector<double> out(levels.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double v = 0;
      for (const Tap& tap : taps)
        v += tap.weight * levels[std::size_t(std::clamp(y + tap.dy, 0, H - 1)) * W + std::clamp(x + tap.dx, 0, W - 1)];
      out[std::size_t(y) * W + x] = v;
    }
  levels.swap(out);
}

// A defocused edge: the share of a disc of radius r beyond distance d from its centre (the
// integral of its half-ellipse line spread), with ringing that keeps the halfway point.
double defocusShare(double d, double r, double ringing) {
  // The clamp keeps the square root and arcsine in range and makes the plain share exactly 0 or 1
  // beyond the disc.
  const double u = std::clamp(d / r, -1.0, 1.0);
  const double share = 0.5 + (u * std::sqrt(1.0 - u * u) + std::asin(u)) / std::numbers::pi;
  // The ringing uses the unclamped distance, so it goes on past r while fading, and can push the
  // share below 0 or above 1.
  return share + ringing * std::sin(std::numbers::pi * d / r) * std::exp(-std::abs(d) / r);
}

}  // namespace

std::vector<std::uint8_t> drawFibre(const FibreLayout& layout) {
  const Trouble& t = layout.trouble;
  const int W = layout.width, H = layout.height;
  const double angle = layout.angleDegrees * std::numbers::pi / 180.0;
  // The sine is not negated here, unlike in straightFibre, so the same angle turns the opposite
  // way in the two drawings.
  const double dirX = std::cos(angle), dirY = std::sin(angle);
  const double normalX = -std::sin(angle);
  const double normalY = std::cos(angle);
  const double halfWidth = layout.fibreWidth / 2.0;
  // Negative for a fibre darker than its background; the shares below work the same either way.
  const double contrast = layout.fibreGreen - layout.backgroundGreen;
  const Placed placed = place(layout, dirX, dirY, halfWidth);
  const double halfLength = W / 2.0;
  const double crossAngle = angle + t.crossingAngleDegrees * std::numbers::pi / 180.0;
  const double crossX = layout.axisX + t.crossingAlong * dirX, crossY = layout.axisY + t.crossingAlong * dirY;
  const double diagonal = std::hypot(W, H);

  // The share of a band `halfWidth` wide at distance `across` from its axis that its edges
  // let through: 0.5 on an edge.
  const auto band = [&](double across, double halfBand) {
    // Defocus replaces the layout's edge blur; the two are not combined.
    return t.defocusPx > 0.0 ? defocusShare(halfBand - across, t.defocusPx, t.defocusRinging)
                             : insideShare(across, halfBand, layout.edgeBlur);
  };
  // The level without noise at a point of the picture.
  const auto sceneAt = [&](double x, double y) {
    const double along = (x - layout.axisX) * dirX + (y - layout.axisY) * dirY;
    double signedAcross = (x - layout.axisX) * normalX + (y - layout.axisY) * normalY;
    // The axis becomes a parabola, off by `bendPx` at half the picture's width from the centre.
    // With a width of 800, a bend of 20 and `along` 200, the offset is 5 and the slope 0.05.
    // Dividing by sqrt(1 + slope²) turns the offset distance into one nearly perpendicular to the
    // curve, so the fibre does not thicken where it is steep.
    if (t.bendPx != 0.0) {
      const double offset = t.bendPx * (along / halfLength) * (along / halfLength);
      const double slope = 2.0 * t.bendPx * along / (halfLength * halfLength);
      signedAcross = (signedAcross - offset) / std::sqrt(1.0 + slope * slope);
    }
    const double across = std::abs(signedAcross);
    const double inside = band(across, halfWidth);
    double share = inside;
    // Core and sheath add up to 1 inside the core, while the sheath alone keeps `sheathShare` of
    // the contrast.
    if (t.coreWidth > 0.0) share = t.sheathShare * inside + (1.0 - t.sheathShare) * band(across, t.coreWidth / 2);
    if (t.neighbourWidth > 0.0) {
      // With a half width of 10, no gap and a neighbour 16 wide, its axis lies 18 from this one.
      // It uses the bent distance and so follows the bend, whereas the crossing fibre below stays
      // straight.
      const double centre = t.neighbourSide * (halfWidth + t.neighbourGap + t.neighbourWidth / 2);
      share = std::max(share, band(std::abs(signedAcross - centre), t.neighbourWidth / 2));
    }
    if (t.crossingWidth > 0.0) {
      const double crossAcross = std::abs(-(x - crossX) * std::sin(crossAngle) + (y - crossY) * std::cos(crossAngle));
      // Taking the larger share instead of adding keeps overlapping fibres at one fibre's
      // contrast.
      share = std::max(share, band(crossAcross, t.crossingWidth / 2));
    }
    double level = layout.backgroundGreen + contrast * share;
    // The rim peaks half its width inside the edge and the halo half its width outside. The limits
    // only skip places where the bump is practically 0.
    if (t.rimWidth > 0.0 && across < halfWidth + t.rimWidth) level += t.rimLevel * bump(halfWidth - across, t.rimWidth);
    if (t.haloWidth > 0.0 && across > halfWidth - t.haloWidth) level += t.haloLevel * bump(across - halfWidth, t.haloWidth);
    // Pieces and gaps are each `medullaBreakPx` long, with a piece centred at `along` 0: a value
    // of 30 gives a piece from -15 to 15 and a gap from 15 to 45.
    if (t.medullaWidth > 0.0) {
      // Pieces and gaps with soft ends, 1/8 of a piece long.
      const double on = t.medullaBreakPx > 0.0
                            ? smoothstep(std::cos(std::numbers::pi * along / t.medullaBreakPx) * 4.0 + 0.5)
                            : 1.0;
      level += t.medullaLevel * on * band(across, t.medullaWidth / 2);
    }
    if (t.chargingLevel != 0.0) {
      // Depth is negative outside the fibre; without the maximum below, the exponential would grow
      // there.
      const double depth = halfWidth - across;
      level += t.chargingLevel * inside *
               (t.chargingBump ? bump(depth, t.chargingDepth) : std::exp(-std::max(depth, 0.0) / t.chargingDepth));
    }
    // Staying strictly inside keeps `fromEdge` above 0, as it is a divisor. For a half width of 20
    // and `across` 18 it is 1.9, close to the true 2. The minimum caps the darkening at
    // `lensBorder`.
    if (t.lensBorder != 0.0 && across < halfWidth) {
      // Near the edge (1 - (across / half)^2) * half / 2 is the distance from it.
      const double fromEdge = (1.0 - (across / halfWidth) * (across / halfWidth)) * halfWidth / 2;
      level -= t.lensBorder * inside * std::min(1.0, std::pow(t.lensBorderPx / fromEdge, t.lensPower));
    }
    if (t.lensLine != 0.0) {
      const double u = across / (t.lensLineWidth / 2);
      level += t.lensLine * std::exp(-u * u);
    }
    // The signed distance makes the stripes run along the fibre and differ on its two sides.
    if (t.streakLevel != 0.0) level += t.streakLevel * std::sin(2 * std::numbers::pi * signedAcross / t.streakPeriod) * inside;
    if (t.scaleLevel != 0.0) {
      // Subtracting the floor keeps the sawtooth running the same way left of the centre: -3 with
      // a period of 12 gives 0.75, not -0.25.
      const double phase = along / t.scalePeriod - std::floor(along / t.scalePeriod);
      level += t.scaleLevel * (phase - 0.5) * inside;
    }
    for (const Spot& b : placed.blotches) {
      const double r2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.radius * b.radius);
      // Beyond three radii the blotch is below exp(-9), about 0.0001, and is skipped.
      if (r2 < 9) level += b.sign * t.blotchLevel * std::exp(-r2) * inside;
    }
    // Specks and scratches scale the finished level, so they darken fibre and background alike,
    // and overlapping ones multiply: two specks leave 0.09.
    for (const Spot& s : placed.specks)
      if (std::hypot(x - s.x, y - s.y) < s.radius) level *= 0.3;
    for (const auto& [a, b] : placed.scratches)
      if (segmentDistance(x, y, a, b) < a.radius) level *= 0.5;
    if (t.rampShare != 0.0) {
      // Divided by the diagonal, the position stays within -0.5 to 0.5, so a share of 0.3 changes
      // the level by at most 15 %.
      const double ramp = ((x - W / 2.0) * std::cos(t.rampAngleDegrees * std::numbers::pi / 180) +
                           (y - H / 2.0) * std::sin(t.rampAngleDegrees * std::numbers::pi / 180)) / diagonal;
      level *= 1.0 + t.rampShare * ramp;
    }
    if (t.vignetteShare != 0.0) {
      // r is 1 in the corners: a share of 0.4 leaves 0.6 of the level there and 0.9 halfway out.
      const double r = std::hypot(x - W / 2.0, y - H / 2.0) / (diagonal / 2);
      level *= 1.0 - t.vignetteShare * r * r;
    }
    return level;
  };
  // Motion: the mean of evenly spaced points along the path, one per pixel of it and its ends.
  const int motionPoints = t.motionPx > 0.0 ? int(std::ceil(t.motionPx)) + 1 : 1;
  const double motionAngle = angle + t.motionAngleDegrees * std::numbers::pi / 180.0;
  // A path of 4 px gives 5 points 1 px apart; 4.5 px gives 6 points 0.9 px apart. A single point
  // needs no step, which also avoids dividing by 0.
  const double motionStepX = motionPoints > 1 ? t.motionPx * std::cos(motionAngle) / (motionPoints - 1) : 0.0;
  const double motionStepY = motionPoints > 1 ? t.motionPx * std::sin(motionAngle) / (motionPoints - 1) : 0.0;
  std::vector<double> scene(std::size_t(W) * std::size_t(H));
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      double level;
      if (motionPoints == 1) {
        level = sceneAt(x, y);
      } else {
        level = 0.0;
        for (int k = 0; k < motionPoints; ++k) {
          // Offsets run symmetrically, -2 to 2 for 5 points, so motion smears the fibre without
          // shifting it.
          const double step = k - (motionPoints - 1) / 2.0;
          level += sceneAt(x + step * motionStepX, y + step * motionStepY);
        }
        level /= motionPoints;
      }
      scene[std::size_t(y) * W + x] = level;
    }
  }
  if (t.pictureBlur > 0.0) blur(scene, W, H, t.pictureBlur);
  if (t.kernelDiscPx > 0.0 || t.kernelLinePx > 0.0) convolve(scene, W, H, kernelTaps(t, angle));
  // One offset is drawn per row and shared by its pixels. The separate generator leaves the pixel
  // noise below unchanged when this is switched on.
  NoiseSource scanLines(layout.seed ^ 0x2545F4914F6CDD1Dull);
  if (t.scanLineNoise > 0.0)
    for (int y = 0; y < H; ++y) {
      const double offset = noiseSample(scanLines, NoiseShape::Gaussian, t.scanLineNoise);
      for (int x = 0; x < W; ++x) scene[std::size_t(y) * W + x] += offset;
    }

  NoiseSource random(layout.seed);
  std::vector<std::uint8_t> bgr(std::size_t(W) * std::size_t(H) * 3);
  std::uint8_t* pixel = bgr.data();
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x, pixel += 3) {
      // The noise size follows the blurred level: with noise 3, gain 0.1 and level 160, a Gaussian
      // gets sqrt(9 + 16) = 5. Negative levels count as 0 so that the root stays real.
      const double level = scene[std::size_t(y) * W + x];
      // Shot noise: the variance grows with the level (a triangle's peak is sqrt(6) sigma).
      const double size =
          t.shotGain == 0.0 ? layout.noise
                            : std::sqrt(layout.noise * layout.noise +
                                        (layout.noiseShape == NoiseShape::Triangular ? 6.0 : 1.0) *
                                            t.shotGain * std::max(level, 0.0));
      const double green = level + noiseSample(random, layout.noiseShape, size);
      pixel[1] = toByte(green);
      // With a lift the three channels share the same noise and differ by a fixed step: 10 gives
      // blue +5 and red +10. Without one, blue and red hold patterns independent of the fibre, so
      // a measurement on the wrong channel shows up.
      if (t.colourLift != 0) {
        pixel[0] = toByte(green + t.colourLift / 2.0);
        pixel[2] = toByte(green + t.colourLift);
      } else {
        pixel[0] = ((x / 24 + y / 24) % 2 == 0) ? 190 : 30;  // blue: a checkerboard
        pixel[2] = toByte(255.0 * y / layout.height);       // red: a ramp down the picture
      }
    }
  }
  // Compression comes last, on the noisy bytes, and touches green alone.
  if (t.jpegQuality > 0) jpegBlocks(bgr, W, H, 1, t.jpegQuality);
  return bgr;
}

}  // namespace merovac::samples
