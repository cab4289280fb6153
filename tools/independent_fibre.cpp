/*
 * Draws pictures of a fibre whose true width is known, as reference material for measuring
 * programs. choosePicture turns a category, an index and a seed into a scene description, and
 * drawIndependentPicture renders it: drawScene paints the green levels, optics, motion and line
 * jitter distort them, expose adds noise and derives red and blue, and the camera steps end in
 * bytes. FibreAxis ties picture coordinates to the fibre, and nearly all painting goes through it.
 * Chance comes from NoiseSource streams seeded per picture, so the order of draws is part of the
 * result: adding, dropping or moving one changes the later values of its stream.
 */
#include "tools/independent_fibre.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace merovac::study {
namespace {

using samples::NoiseSource;

constexpr double pi = 3.14159265358979323846;

// The helpers below take next() as a share from 0 up to but not including 1, so `low` can occur
// and `high` is the limit.
double uniform(NoiseSource& rng, double low, double high) {
  return low + (high - low) * rng.next();
}
double logUniform(NoiseSource& rng, double low, double high) {
  return low * std::exp(std::log(high / low) * rng.next());
}
bool chance(NoiseSource& rng, double share) {
  return rng.next() < share;
}
int uniformInt(NoiseSource& rng, int low, int high) {  // both ends included
  return low + int(rng.next() * double(high - low + 1));
}
double anySign(NoiseSource& rng) {
  return chance(rng, 0.5) ? 1.0 : -1.0;
}
// A double carries 53 significant bits, so this scaling keeps all that one draw can hold; the
// result lies below 2 to the power 53.
std::uint64_t bits(NoiseSource& rng) {
  return std::uint64_t(rng.next() * 0x1.0p53);
}

// Unit variance from the 13-bit uniforms of one draw: the sum of four, bounded at 3.5 sigma as
// an analogue chain clips; or two values of two each (red and blue, which nothing measures).
double bell(NoiseSource& rng) {
  // 52 bits hold exactly four fields of 13 bits, so one draw feeds the whole sum. Two more calls
  // of next() would shift the rest of the stream.
  const auto draw = std::int64_t(rng.next() * 0x1.0p52);  // signed: converts in one step
  const std::int64_t sum =
      (draw & 0x1FFF) + (draw >> 13 & 0x1FFF) + (draw >> 26 & 0x1FFF) + (draw >> 39 & 0x1FFF);
  // Each field runs over 0..8191 with mean 4095.5, so four have mean 16382. Their joint variance
  // is close to 8192 * 8192 / 3, which the factor sqrt(3) / 8192 brings to 1. The largest value is
  // 16382 * sqrt(3) / 8192, about 3.46.
  return double(sum - 16382) * (1.7320508075688772 / 8192.0);
}
void bellPair(NoiseSource& rng, double& first, double& second) {
  const auto draw = std::int64_t(rng.next() * 0x1.0p52);
  // Two fields have mean 8191 and variance near 8192 * 8192 / 6, hence sqrt(6) / 8192. Both
  // results come from one draw and use separate fields, and neither exceeds about 2.45 in size.
  const double unit = 2.449489742783178 / 8192.0;
  first = double((draw & 0x1FFF) + (draw >> 13 & 0x1FFF) - 8191) * unit;
  second = double((draw >> 26 & 0x1FFF) + (draw >> 39 & 0x1FFF) - 8191) * unit;
}

// A sharp edge seen through a pixel's area: from 0 to 1 across 1 px, halfway at t = 0.
double rise(double t) {
  // The argument is the signed distance inside an edge, which makes this the covered share of a
  // pixel: -0.5 gives 0, 0.25 gives 0.75 and 0.5 or more gives 1.
  return std::clamp(0.5 + t, 0.0, 1.0);
}

// A picture of float levels stored row by row. Indexing is unchecked, so callers clip or clamp
// first. drawScene uses a plane of size 0 x 0 to mean that an effect is absent.
struct Plane {
  int width = 0, height = 0;
  std::vector<float> values;
  Plane(int w, int h, float fill)
      : width(w), height(h), values(std::size_t(w) * std::size_t(h), fill) {}
  float& at(int x, int y) { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  float at(int x, int y) const {
    return values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

// Position along the fibre's axis and signed distance across it (positive below), the axis
// bent as the scene says; tabulated per px along.
class FibreAxis {
 public:
  explicit FibreAxis(const IndependentPicture& picture)
      : x0_(picture.summary.axisX),
        y0_(picture.summary.axisY),
        cos_(std::cos(picture.summary.angleDegrees * pi / 180.0)),
        sin_(std::sin(picture.summary.angleDegrees * pi / 180.0)) {
    const int w = picture.summary.width, h = picture.summary.height;
    const double cornersX[] = {0.0, double(w - 1)}, cornersY[] = {0.0, double(h - 1)};
    alongLow_ = 1e300, alongHigh_ = -1e300;
    // The position along the axis is linear in x and y, so its extremes over the picture lie at
    // corners and four points are enough.
    for (double x : cornersX)
      for (double y : cornersY) {
        alongLow_ = std::min(alongLow_, (x - x0_) * cos_ + (y - y0_) * sin_);
        alongHigh_ = std::max(alongHigh_, (x - x0_) * cos_ + (y - y0_) * sin_);
      }
    // Whole numbers here let table entry i stand for alongLow_ + i exactly. The margin of 2 px
    // keeps picture points away from the ends of the tables.
    alongLow_ = std::floor(alongLow_) - 2.0, alongHigh_ = std::ceil(alongHigh_) + 2.0;
    const FieldScene::Bend& bend = picture.scene.bend;
    // A straight axis leaves both tables empty. sample() computes size() - 2 and must not run
    // then, which is why locate and place test bent_ first.
    bent_ = bend.bowPx != 0.0 || bend.waveAmplitude != 0.0;
    if (!bent_) return;
    const double halfSpan = 0.5 * w, waveNumber = 2.0 * pi / bend.waveLength;
    const int count = int(alongHigh_ - alongLow_) + 2;
    offset_.resize(std::size_t(count));
    squeeze_.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
      const double s = alongLow_ + i, fromVertex = s - bend.bowVertex;
      // Both terms have their value at s = 0 subtracted, so the bent axis still passes through
      // (axisX, axisY). With the vertex at 0, a width of 800 and a bow of 20 px, the offset is 5
      // px at s = 200 and 20 px at s = 400.
      offset_[std::size_t(i)] =
          bend.bowPx * (fromVertex * fromVertex - bend.bowVertex * bend.bowVertex) /
              (halfSpan * halfSpan) +
          bend.waveAmplitude *
              (std::sin(waveNumber * s + bend.wavePhase) - std::sin(bend.wavePhase));
      // The derivative of the offset above with respect to s. The two formulas must change
      // together, or distances across a bent fibre come out wrong.
      const double slope =
          2.0 * bend.bowPx * fromVertex / (halfSpan * halfSpan) +
          bend.waveAmplitude * waveNumber * std::cos(waveNumber * s + bend.wavePhase);
      // The cosine of the local slope angle turns a distance measured square to the straight axis
      // into one square to the bent axis. A slope of 0.2 gives about 0.981; without it the fibre
      // would look thinner where it runs obliquely.
      squeeze_[std::size_t(i)] = 1.0 / std::sqrt(1.0 + slope * slope);
    }
  }

  void locate(double x, double y, double& along, double& across) const {
    const double dx = x - x0_, dy = y - y0_;
    along = dx * cos_ + dy * sin_;
    // Picture rows count downward, so a point below a level axis has a positive distance across.
    across = dy * cos_ - dx * sin_;
    if (!bent_) return;
    double offset, squeeze;
    sample(along, offset, squeeze);
    across = (across - offset) * squeeze;
  }
  // The picture point `along` the axis and `across` it (the inverse of locate).
  void place(double along, double across, double& x, double& y) const {
    // The bend changes only `across`, never `along`, so both directions sample the tables at the
    // same place and this undoes locate's subtraction and scaling in reverse order.
    if (bent_) {
      double offset, squeeze;
      sample(along, offset, squeeze);
      across = across / squeeze + offset;
    }
    x = x0_ + along * cos_ - across * sin_;
    y = y0_ + along * sin_ + across * cos_;
  }
  double alongLow() const { return alongLow_; }
  double alongHigh() const { return alongHigh_; }
  double cosine() const { return cos_; }

 private:
  void sample(double along, double& offset, double& squeeze) const {
    // Stopping at size - 2 keeps entry i + 1 inside the table. Positions beyond either end hold
    // the offset found there instead of extrapolating the curve.
    const double position = std::clamp(along - alongLow_, 0.0, double(offset_.size() - 2));
    const auto i = std::size_t(position);
    const double f = position - double(i);
    offset = offset_[i] + f * (offset_[i + 1] - offset_[i]);
    squeeze = squeeze_[i] + f * (squeeze_[i + 1] - squeeze_[i]);
  }

  double x0_, y0_, cos_, sin_;
  double alongLow_, alongHigh_;
  bool bent_ = false;
  std::vector<double> offset_, squeeze_;
};

// 0/1 stretches along the fibre (each 40..300 px, on with probability `share`), softened over
// 25 px: where a partial rim or a broken medulla is.
std::vector<double> stretches(NoiseSource& rng, int count, double share) {
  // Entry i belongs to the position alongLow + i px, the origin that drawScene subtracts when it
  // looks the table up. The last stretch is cut off at `count`, and neighbouring stretches may
  // draw the same state and merge.
  std::vector<double> raw(static_cast<std::size_t>(count));
  for (int i = 0; i < count;) {
    const int length = uniformInt(rng, 40, 300);
    const double on = chance(rng, share) ? 1.0 : 0.0;
    for (int k = 0; k < length && i < count; ++k, ++i) raw[std::size_t(i)] = on;
  }
  std::vector<double> soft(raw.size());
  // Twelve entries to each side and the middle one make a window of 25, with the end values
  // repeated. At a change from 0 to 1 the last entry before it becomes 12/25 and the first one
  // after it 13/25, so the midpoint stays in place.
  constexpr int reach = 12;
  for (int i = 0; i < count; ++i) {
    double sum = 0.0;
    for (int k = -reach; k <= reach; ++k) sum += raw[std::size_t(std::clamp(i + k, 0, count - 1))];
    soft[std::size_t(i)] = sum / (2 * reach + 1);
  }
  return soft;
}

double lookUp(const std::vector<double>& table, double position) {
  // The table needs at least two entries, because the interpolation reads i and i + 1. Positions
  // outside are held at the ends rather than rejected.
  const double p = std::clamp(position, 0.0, double(table.size() - 2));
  const auto i = std::size_t(p);
  return table[i] + (p - double(i)) * (table[i + 1] - table[i]);
}

// Fibrils: a random profile across the fibre, periodic over `period` px, sampled per 1/4 px,
// peak magnitude 1.
std::vector<double> fibrilProfile(NoiseSource& rng, double period) {
  // Four samples per px, rounded up, and one more so that the end of the period has an entry too.
  const int count = int(std::ceil(period * 4.0));
  std::vector<double> profile(std::size_t(count) + 1, 0.0);
  const int fibrils = std::max(3, int(period / 4.0));
  for (int f = 0; f < fibrils; ++f) {
    const double centre = uniform(rng, 0.0, period), width = uniform(rng, 1.5, 7.0);
    const double height = uniform(rng, -1.0, 1.0);
    for (int i = 0; i <= count; ++i) {
      double distance = std::abs(i * 0.25 - centre);
      // Measures the shorter way round the period, so a bump near one end continues at the other:
      // with period 20 and centre 19, the point at 1 is 2 px away, not 18. Bumps reach less than 7
      // px and the caller's period is at least 20, so none meets itself.
      distance = std::min(distance, period - distance);
      if (distance < width)
        profile[std::size_t(i)] += height * 0.5 * (1.0 + std::cos(pi * distance / width));
    }
  }
  // Starting just above zero keeps the division below defined if the bumps cancel out.
  double peak = 1e-9;
  for (double v : profile) peak = std::max(peak, std::abs(v));
  for (double& v : profile) v /= peak;
  return profile;
}

// Cuticle scales: their free edges cross the fibre at `boundaries` along the axis (bowed
// toward the tip by `bulge` px at the outline, tilted by `tilt`).
struct Scales {
  // Ascending positions along the axis. phase() needs at least two of them, so an undrawn Scales{}
  // must not be asked.
  std::vector<double> boundaries;
  std::vector<int> firstBoundary;  // per px from boundaries.front(): the last boundary before it
  double bulge = 0.0, tilt = 0.0;

  // Position within its scale, 0..1, and the distance from its free edge in px.
  void phase(double along, double across, double half, double& share, double& fromEdge) const {
    // Squaring the ratio bows an edge alike on both sides: no shift on the axis, a quarter of
    // `bulge` halfway out and all of it at the outline. The tilt is linear and so shifts the two
    // sides opposite ways.
    const double ratio = across / half;
    // Kept just below the last boundary, so that a boundary above s exists: the search below then
    // ends and the division has a real scale length.
    const double s = std::clamp(along - bulge * ratio * ratio - tilt * across, boundaries.front(),
                                boundaries.back() - 1e-6);
    // The table gives a boundary at or before the start of this whole px; the loop then steps over
    // those that lie between there and s. That avoids a search through all boundaries for each
    // pixel.
    std::size_t k = std::size_t(firstBoundary[std::size_t(s - boundaries.front())]);
    while (boundaries[k + 1] <= s) ++k;
    fromEdge = s - boundaries[k];
    share = fromEdge / (boundaries[k + 1] - boundaries[k]);
  }
};

Scales drawScales(NoiseSource& rng, double from, double to, double spacing, double half) {
  Scales scales;
  scales.bulge = uniform(rng, 0.3, 1.2) * spacing;
  scales.tilt = uniform(rng, -0.3, 0.3);
  // Bow and tilt move the looked-up position by up to bulge + 0.3 * half, so the boundaries must
  // extend that far past both ends of the fibre. The 2 px are spare.
  const double reach = scales.bulge + 0.3 * half + 2.0;
  for (double s = from - reach; s <= to + reach + 2.0 * spacing;
       s += spacing * uniform(rng, 0.6, 1.4))
    scales.boundaries.push_back(s);
  const int count = int(scales.boundaries.back() - scales.boundaries.front()) + 1;
  scales.firstBoundary.resize(std::size_t(count));
  std::size_t k = 0;
  for (int i = 0; i < count; ++i) {
    // The bound k + 2 keeps k at the last but one boundary at most, so phase() can read
    // boundaries[k + 1] from any table entry.
    while (k + 2 < scales.boundaries.size() &&
           scales.boundaries[k + 1] <= scales.boundaries.front() + i)
      ++k;
    scales.firstBoundary[std::size_t(i)] = int(k);
  }
  return scales;
}

// Small absorbers stamped into a map of shares (the strongest wins where they overlap).
void stampDisc(Plane& map, double cx, double cy, double radius, double share) {
  // The box allows for the soft edge and is cut to the map. A disc wholly outside gives an empty
  // range, so callers may pass centres beyond the picture.
  const int x0 = std::max(0, int(std::floor(cx - radius - 1.0)));
  const int x1 = std::min(map.width - 1, int(std::ceil(cx + radius + 1.0)));
  const int y0 = std::max(0, int(std::floor(cy - radius - 1.0)));
  const int y1 = std::min(map.height - 1, int(std::ceil(cy + radius + 1.0)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
      // The share falls to half exactly at the radius and to nothing half a px beyond it, the same
      // edge model as the fibre's own.
      const auto v = float(share * rise(radius - r));
      map.at(x, y) = std::max(map.at(x, y), v);
    }
}

// The shadow of out-of-focus dust: a soft disc darker at its rim.
void shadeBlob(Plane& light, double cx, double cy, double radius, double depth) {
  // Beyond 1.25 radii the shade is zero, so this box holds all the pixels that change.
  const double reach = 1.25 * radius;
  const int x0 = std::max(0, int(cx - reach)), x1 = std::min(light.width - 1, int(cx + reach) + 1);
  const int y0 = std::max(0, int(cy - reach)), y1 = std::min(light.height - 1, int(cy + reach) + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double rho = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / radius;
      const double rho2 = rho * rho;
      // The shade is 0.6 in the centre, rises with the fourth power to 1 at the rim and falls
      // linearly to 0 over the next quarter radius. With depth 0.1 the light is multiplied by 0.94
      // in the middle and 0.9 at the rim. Overlapping blobs multiply.
      const double shade =
          rho < 1.0 ? 0.6 + 0.4 * rho2 * rho2 : std::max(0.0, 1.0 - (rho - 1.0) / 0.25);
      light.at(x, y) *= float(1.0 - depth * shade);
    }
}

void stampDust(const IndependentPicture& picture, const FibreAxis& axis, NoiseSource& rng,
               Plane& stray, Plane& light) {
  const FieldScene::Dust& dust = picture.scene.dust;
  const int w = picture.summary.width, h = picture.summary.height;
  for (int b = 0; b < dust.blobs; ++b) {
    const double x = uniform(rng, 0.0, w), y = uniform(rng, 0.0, h);
    shadeBlob(light, x, y, uniform(rng, 8.0, 70.0), uniform(rng, 0.02, 0.12));
  }
  for (int k = 0; k < dust.hairs; ++k) {
    const double x0 = uniform(rng, 0.0, w), y0 = uniform(rng, 0.0, h);
    const double direction = uniform(rng, 0.0, 2.0 * pi), length = uniform(rng, 40.0, 500.0);
    const double x2 = x0 + length * std::cos(direction), y2 = y0 + length * std::sin(direction);
    // The middle control point is moved by `bow` square to the chord. A quadratic curve gives that
    // point a weight of one half at its middle, so the hair itself departs from the chord by half
    // of this: 30 px for a bow of 60.
    const double bow = uniform(rng, -0.3, 0.3) * length;
    const double x1 = 0.5 * (x0 + x2) - bow * std::sin(direction),
                 y1 = 0.5 * (y0 + y2) + bow * std::cos(direction);
    const double radius = 0.5 * uniform(rng, 1.0, 3.5), share = uniform(rng, 0.3, 0.9);
    // Steps of roughly half a px leave no gaps even in the thinnest hair. stampDisc keeps the
    // maximum, so the heavily overlapping discs don't build up beyond `share`.
    const int steps = int(2.0 * length) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = double(i) / steps, u = 1.0 - t;
      stampDisc(stray, u * u * x0 + 2 * u * t * x1 + t * t * x2,
                u * u * y0 + 2 * u * t * y1 + t * t * y2, radius, share);
    }
  }
  for (int k = 0; k < dust.specks; ++k) {
    const double x = uniform(rng, 0.0, w), y = uniform(rng, 0.0, h);
    stampDisc(stray, x, y, uniform(rng, 0.7, 4.0), uniform(rng, 0.3, 1.0));
  }
  // A fibre at an angle cuts a column over width / cosine, so half of that plus 15 px covers the
  // body and a strip on both sides. A level fibre 100 px wide gives 65 px.
  const double columnReach = 0.5 * picture.summary.fibreWidth / axis.cosine() + 15.0;
  for (int k = 0; k < dust.specksOnColumn; ++k) {
    const double x = picture.summary.axisX + uniform(rng, -2.0, 2.0);
    const double y = picture.summary.axisY + uniform(rng, -1.0, 1.0) * columnReach;
    stampDisc(stray, x, y, uniform(rng, 0.7, 3.0), uniform(rng, 0.3, 1.0));
  }
}

void stampGranules(const IndependentPicture& picture, const FibreAxis& axis, NoiseSource& rng,
                   Plane& stray) {
  const FieldScene::Texture& texture = picture.scene.texture;
  const double half = 0.5 * picture.summary.fibreWidth;
  const double length = axis.alongHigh() - axis.alongLow();
  // Density is granules per square px of fibre: 0.002 over 1000 px of length and 50 px of width
  // gives 100. The length is that of the axis range, so some land outside the picture and are
  // clipped.
  const int count = int(texture.granuleDensity * length * 2.0 * half);
  for (int k = 0; k < count; ++k) {
    const double along = uniform(rng, axis.alongLow(), axis.alongHigh());
    // The spread is 0.35 of the half width, but bell() reaches 3.46, which would put a centre at
    // 1.2 half widths. The clamp keeps centres within the body, away from the edge that defines
    // the width.
    const double across = std::clamp(0.35 * half * bell(rng), -0.85 * half, 0.85 * half);
    double x, y;
    axis.place(along, across, x, y);
    stampDisc(stray, x, y, uniform(rng, 0.5, 1.8), texture.granuleLevel * uniform(rng, 0.3, 1.0));
  }
}

void lightField(const IndependentPicture& picture, Plane& light) {
  const FieldScene::Light& l = picture.scene.light;
  // With dust blobs alone the plane keeps its fill of 1, ready for their shadows.
  if (l.vignette == 0.0 && l.rampShare == 0.0 && l.hotSpotShare == 0.0) return;
  const double cx = 0.5 * light.width, cy = 0.5 * light.height;
  const double halfDiagonal = std::sqrt(cx * cx + cy * cy);
  // Solved so that the corners, at a scaled distance of 1, receive 1 - vignette: for 0.36 the
  // bulge is 0.25, cos2 there is 0.8 and its square 0.64. The vignette must stay below 1.
  const double bulge = 1.0 / std::sqrt(1.0 - l.vignette) - 1.0;
  const double rampX = std::cos(l.rampAngleDegrees * pi / 180.0),
               rampY = std::sin(l.rampAngleDegrees * pi / 180.0);
  const double hotX = l.hotSpotX * light.width, hotY = l.hotSpotY * light.height;
  const double hotRadius = l.hotSpotRadius * 2.0 * halfDiagonal;
  for (int y = 0; y < light.height; ++y)
    for (int x = 0; x < light.width; ++x) {
      const double dx = (x - cx) / halfDiagonal, dy = (y - cy) / halfDiagonal;
      const double cos2 = 1.0 / (1.0 + bulge * (dx * dx + dy * dy));
      const double hot2 =
          ((x - hotX) * (x - hotX) + (y - hotY) * (y - hotY)) / (hotRadius * hotRadius);
      // Three independent factors: the vignette, a ramp from -rampShare / 2 to +rampShare / 2 over
      // the diagonal, and a spot whose surplus has fallen to half at hotRadius.
      light.at(x, y) = float(cos2 * cos2 * (1.0 + 0.5 * l.rampShare * (dx * rampX + dy * rampY)) *
                             (1.0 + l.hotSpotShare / (1.0 + hot2)));
    }
}

// Green as the light leaves the object, before the optics.
Plane drawScene(const IndependentPicture& picture, NoiseSource& rng) {
  const samples::FibreLayout& summary = picture.summary;
  const FieldScene& scene = picture.scene;
  const int w = summary.width, h = summary.height;
  const FibreAxis axis(picture);
  const double half = 0.5 * summary.fibreWidth;
  const double background = summary.backgroundGreen,
               contrast = summary.fibreGreen - summary.backgroundGreen;
  // Transmitted light: absorbers multiply; scattered light (bright on dark): they add.
  const bool absorbing = contrast < 0.0;
  // With background 200 and fibre 50 the absorbance is 0.75, so full coverage leaves 0.25 * 200 =
  // 50, the fibre's level. A second equal fibre on top leaves 12.5.
  const double absorbance = absorbing ? -contrast / background : 0.0;
  // Adds one object to a pixel. An absorber removes at most 98 % of what reaches it, so the
  // running product stays positive even for shares above 1. A scatterer's share is simply added,
  // so two full ones double the contrast.
  const auto absorb = [&](double& sum, double share) {
    if (absorbing)
      sum *= 1.0 - std::min(0.98, absorbance * share);
    else
      sum += share;
  };

  const bool dusty =
      scene.dust.blobs + scene.dust.hairs + scene.dust.specks + scene.dust.specksOnColumn > 0;
  const FieldScene::Texture& texture = scene.texture;
  // Full size only if something will be stamped; otherwise its empty `values` lets the pixel loop
  // skip the lookup.
  Plane stray(dusty || texture.granuleDensity > 0.0 ? w : 0,
              dusty || texture.granuleDensity > 0.0 ? h : 0, 0.0f);
  const FieldScene::Light& l = scene.light;
  const bool uneven =
      l.vignette != 0.0 || l.rampShare != 0.0 || l.hotSpotShare != 0.0 || scene.dust.blobs > 0;
  Plane light(uneven ? w : 0, uneven ? h : 0, 1.0f);
  if (uneven) lightField(picture, light);
  if (dusty) stampDust(picture, axis, rng, stray, light);
  if (texture.granuleDensity > 0.0) stampGranules(picture, axis, rng, stray);

  const int alongCount = int(axis.alongHigh() - axis.alongLow()) + 2;
  const FieldScene::Rim& rim = scene.rim;
  // An empty table means a rim along the whole fibre. This and the tables below draw from the
  // stream only when their feature is on, and the pixel loop draws nothing.
  const std::vector<double> rimCoverage = rim.level != 0.0 && rim.coverage < 1.0
                                              ? stretches(rng, alongCount, rim.coverage)
                                              : std::vector<double>{};
  // A continuous medulla gets a table of ones, so the pixel loop treats both kinds alike; only the
  // broken one consumes random draws.
  const std::vector<double> medulla =
      texture.medullaLevel == 0.0 ? std::vector<double>{}
      : texture.medullaBroken     ? stretches(rng, alongCount, 0.7)
                                  : std::vector<double>(std::size_t(alongCount), 1.0);
  // At least the fibre's width, so that the profile doesn't repeat between its edges.
  const double fibrilPeriod = std::max(20.0, 2.0 * half);
  const std::vector<double> fibrils =
      texture.fibrilLevel != 0.0 ? fibrilProfile(rng, fibrilPeriod) : std::vector<double>{};
  const double fibrilTwist = std::tan(texture.fibrilTwistDegrees * pi / 180.0);
  const bool scaled = texture.scaleLevel != 0.0 || texture.scaleToothPx != 0.0;
  const Scales scales =
      scaled ? drawScales(rng, axis.alongLow(), axis.alongHigh(), texture.scaleSpacing, half)
             : Scales{};

  const FieldScene::Neighbour& neighbour = scene.neighbour;
  const double neighbourHalf = 0.5 * neighbour.width;
  // Measured between the axes: for a half width of 20, a gap of 10 and a neighbour half width of
  // 10 the offset is 40, which leaves its near edge at 30. A side of 1 lies below the fibre, -1
  // above it.
  const double neighbourAxis = neighbour.side * (half + neighbour.gap + neighbourHalf);
  const double neighbourSkew = std::tan(neighbour.skewDegrees * pi / 180.0);
  const FieldScene::Crossing& crossing = scene.crossing;
  const double crossingHalf = 0.5 * crossing.width;
  const double crossingAngle = (summary.angleDegrees + crossing.angleDegrees) * pi / 180.0;
  const double crossingCos = std::cos(crossingAngle), crossingSin = std::sin(crossingAngle);
  const double angle = summary.angleDegrees * pi / 180.0;
  // The crossing fibre turns about this point on the straight axis, `crossing.along` px from
  // (axisX, axisY); its angle is relative to the fibre's.
  const double crossingX = summary.axisX + crossing.along * std::cos(angle);
  const double crossingY = summary.axisY + crossing.along * std::sin(angle);
  const FieldScene::Halo& halo = scene.halo;
  const double fringeNumber = 2.0 * pi / halo.period;
  const FieldScene::Layers& layers = scene.layers;
  const double coreHalf = layers.coreShare * half;
  const FieldScene::Lens& lens = scene.lens;
  const FieldScene::Charging& charging = scene.charging;

  Plane green(w, h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double along, across;
      axis.locate(x, y, along, across);
      // `inside` is positive within the body, zero on the edge and negative outside. The effects
      // below are placed by it, so they follow the true edge along a bend too.
      const double distance = std::abs(across), inside = half - distance;
      double body = rise(inside);
      double scaleShare = 0.0, scaleFromEdge = 0.0;
      // Only pixels that a tooth can reach are looked up. The outline stands out by the full tooth
      // at a scale's free edge and by nothing at its other end. The tooth only adds, so the
      // nominal edge stays the inner limit.
      if (scaled && distance < half + texture.scaleToothPx + 1.0) {
        scales.phase(along, across, half, scaleShare, scaleFromEdge);
        body = std::max(body, rise(inside + texture.scaleToothPx * (1.0 - scaleShare)));
      }
      // The neutral start for absorb(): 1 for a product, 0 for a sum.
      double sum = absorbing ? 1.0 : 0.0;
      // The sheath covers the full width and the core adds the remainder. With a sheath of 0.4,
      // scatterers reach 0.4 + 0.6 = 1 in the core; absorbers of absorbance 0.75 let through 0.7 *
      // 0.55 = 0.385.
      if (layers.coreShare > 0.0) {  // stacked absorbers or scatterers
        const double sheath =
            layers.sheathLevel * (1.0 + layers.sheathRipple * std::sin(2.0 * pi * along / layers.ripplePx));
        absorb(sum, sheath * body);
        absorb(sum, (1.0 - sheath) * rise(coreHalf - std::abs(across - layers.coreOffsetPx)));
      } else {
        absorb(sum, body);
      }
      if (neighbour.width > 0.0)
        absorb(sum, neighbour.level * rise(neighbourHalf - std::abs(across - neighbourAxis -
                                                                    along * neighbourSkew)));
      if (crossing.width > 0.0) {
        const double crossAcross = (y - crossingY) * crossingCos - (x - crossingX) * crossingSin;
        absorb(sum, crossing.level * rise(crossingHalf - std::abs(crossAcross)));
      }
      if (!stray.values.empty()) absorb(sum, stray.at(x, y));
      double level = absorbing ? background * sum : background + contrast * sum;

      // A positive share moves the level the way the fibre does, darker for a dark fibre and
      // brighter for a bright one, so one set of signs serves both kinds.
      double share = 0.0;  // additions, in shares of the contrast
      const double sideShare = across > 0.0 ? 1.0 : 0.0;
      // The line r * exp(1 - r) peaks at 1 when `inside` equals the depth and starts from 0 at the
      // edge, so it leaves the edge itself in place. With a depth of 2 px it is still 0.74 at 4
      // px, and at 12 depths it is below 0.001, where it is cut.
      if (rim.level != 0.0 && inside > 0.0 && inside < 12.0 * rim.depth) {
        const double r = inside / rim.depth;
        double line =
            rim.level * r * std::exp(1.0 - r) * (1.0 + sideShare * (rim.lowerShare - 1.0));
        if (!rimCoverage.empty()) line *= lookUp(rimCoverage, along - axis.alongLow());
        share += line;
      }
      // A parabola with its peak on the axis that reaches zero at lensWidth, so it joins its
      // surroundings without a step.
      if (rim.lensLevel != 0.0 && distance < rim.lensWidth) {
        const double r = distance / rim.lensWidth;
        share += rim.lensLevel * (1.0 - r * r);
      }
      // Starts at the edge and works outward only. The glow falls to a quarter at one `decay`; the
      // fringes begin at zero with a sine and are dropped after ten decays, where less than 0.005
      // % of the amplitude is left.
      if (halo.level != 0.0 && inside < 0.0) {
        const double outside = -inside, side = 1.0 + sideShare * (halo.lowerShare - 1.0);
        if (halo.glow) {
          const double fall = 1.0 / (1.0 + outside / halo.decay);
          share += halo.level * side * fall * fall;
        } else if (outside < 10.0 * halo.decay) {
          share += halo.level * side * std::sin(fringeNumber * outside) *
                   std::exp(-outside / halo.decay);
        }
      }
      // The margin of 1 px takes in partly covered edge pixels, and the factor `body` below
      // weakens the texture there in step with the coverage.
      if (inside > -1.0) {
        double grain = 0.0;
        if (!fibrils.empty()) {
          // fmod keeps the sign of its first argument, so negative positions are moved up by one
          // period. The result times 4 indexes the quarter px samples. The twist shifts the
          // profile steadily along the fibre.
          double p = std::fmod(across + half + along * fibrilTwist, fibrilPeriod);
          if (p < 0.0) p += fibrilPeriod;
          grain += texture.fibrilLevel * lookUp(fibrils, p * 4.0);
        }
        // A full line over the first 1.2 px behind the free edge, then the opposite sign at 0.4,
        // fading to zero at the next edge. The lookup above covers all pixels that come here,
        // since inside > -1 lies within its limit.
        if (texture.scaleLevel != 0.0)
          grain += texture.scaleLevel * (scaleFromEdge < 1.2 ? 1.0 : -0.4 * (1.0 - scaleShare));
        // The factor 3 keeps the inner two thirds of the medulla at full strength and lets the
        // outer third fade linearly to nothing.
        if (!medulla.empty() && distance < texture.medullaShare * half) {
          const double core = std::min(1.0, 3.0 * (1.0 - distance / (texture.medullaShare * half)));
          grain += texture.medullaLevel * core * lookUp(medulla, along - axis.alongLow());
        }
        share += grain * body;
      }
      // The term grows from level / cap on the axis to `level` where the cap takes hold: with a
      // cap of 8, u = 0 gives 1/8 and u = 0.9 already hits the cap. A positive `inside` keeps u
      // below 1, so the power stays finite. Just outside, the opposite sign fades out over 1.5 px.
      if (lens.level != 0.0) {
        if (inside > 0.0) {
          const double u = distance / half;
          share += lens.level * std::min(lens.cap, std::pow(1.0 - u * u, -1.5)) / lens.cap;
        } else if (inside > -1.5) {
          share -= lens.level * (1.0 + inside / 1.5);
        }
      }
      level += contrast * share;
      // Takes the size of the contrast without its sign, so charging brightens dark fibres too.
      // The excess is 0 on the axis; at u = 0.8 it is 1 / 0.6 - 1 = 0.67, which a cap of 3 turns
      // into 0.22 of the level.
      if (charging.level != 0.0 && inside > 0.0) {
        const double u = distance / half;
        const double escape = std::min(charging.cap, 1.0 / std::sqrt(1.0 - u * u) - 1.0);
        level += std::abs(contrast) * charging.level * body * escape / charging.cap;
      }
      // The light comes last because it scales background, fibre and additions alike.
      green.at(x, y) = float(uneven ? level * light.at(x, y) : level);
    }
  return green;
}

// Point spreads.
Plane gaussianBlur(const Plane& in, double sigma) {
  // Cutting at 3.5 sigma loses little, and the weights are divided by their own sum, so a flat
  // area keeps its level. A sigma of 1 gives a reach of 4 and nine weights. Sigma must be
  // positive.
  const int reach = std::max(1, int(std::ceil(3.5 * sigma)));
  std::vector<float> weights(std::size_t(2 * reach + 1));
  double total = 0.0;
  for (int k = -reach; k <= reach; ++k) total += std::exp(-0.5 * k * k / (sigma * sigma));
  for (int k = -reach; k <= reach; ++k)
    weights[std::size_t(k + reach)] = float(std::exp(-0.5 * k * k / (sigma * sigma)) / total);
  const int w = in.width, h = in.height;
  Plane across(w, h, 0.0f);
  // Holds one row with its end values repeated, so the inner loop runs straight through without
  // clamping each index.
  std::vector<float> padded(std::size_t(w + 2 * reach));
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w + 2 * reach; ++i)
      padded[std::size_t(i)] = in.at(std::clamp(i - reach, 0, w - 1), y);
    float* out = &across.values[std::size_t(y) * std::size_t(w)];
    for (int k = 0; k <= 2 * reach; ++k) {
      const float weight = weights[std::size_t(k)];
      const float* source = &padded[std::size_t(k)];
      for (int x = 0; x < w; ++x) out[x] += weight * source[x];
    }
  }
  // The Gaussian separates into a pass along rows and one along columns, so the second pass reads
  // only the finished result of the first.
  Plane out(w, h, 0.0f);
  for (int y = 0; y < h; ++y) {
    float* row = &out.values[std::size_t(y) * std::size_t(w)];
    for (int k = -reach; k <= reach; ++k) {
      const float weight = weights[std::size_t(k + reach)];
      const float* source =
          &across.values[std::size_t(std::clamp(y + k, 0, h - 1)) * std::size_t(w)];
      for (int x = 0; x < w; ++x) row[x] += weight * source[x];
    }
  }
  return out;
}

// A point spread made of horizontal chords: row `dy` contributes `weight` times the stretch
// [x - halfLength, x + halfLength], pixels taken as uniform squares, through running sums.
struct Chord {
  // A negative weight is allowed and takes a region away again, which is how rings and dark bands
  // are built.
  int dy;
  double halfLength, weight;
};

Plane chordBlur(const Plane& in, const std::vector<Chord>& chords, double radius) {
  // The radius must be at least the longest half length among the chords: this padding is what
  // keeps both ends of a chord inside the running sums for pixels at the border.
  const int w = in.width, h = in.height, pad = int(std::ceil(radius)) + 1;
  const std::size_t stride = std::size_t(w + 2 * pad + 1);
  std::vector<double> sums(stride * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    // Entry i holds the sum of the first i padded pixels, so a stretch of any length costs two
    // lookups. Doubles keep the difference of two large sums accurate.
    double* row = &sums[std::size_t(y) * stride];
    row[0] = 0.0;
    for (int i = 0; i < w + 2 * pad; ++i)
      row[i + 1] = row[i] + in.at(std::clamp(i - pad, 0, w - 1), y);
  }
  // The weighted area of the spread. Dividing by it keeps flat areas unchanged; negative chords
  // must not cancel it to zero.
  double total = 0.0;
  for (const Chord& chord : chords) total += chord.weight * 2.0 * chord.halfLength;
  Plane out(w, h, 0.0f);
  std::vector<double> accumulated(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::fill(accumulated.begin(), accumulated.end(), 0.0);
    for (const Chord& chord : chords) {
      const double* row = &sums[std::size_t(std::clamp(y + chord.dy, 0, h - 1)) * stride];
      // The integral up to t (pixel j spans j - 0.5 .. j + 0.5) at t = x + pad +- halfLength.
      const double right = pad + chord.halfLength + 0.5, left = pad - chord.halfLength + 0.5;
      // A limit's whole part picks the running sum and its fraction the part of the next pixel.
      // With pad 3 and half length 1.5 the limits are 5 and 2, so pixel x gets padded pixels x + 2
      // to x + 4, three centred on it. The split is the same along the whole row.
      const int rightCell = int(std::floor(right)), leftCell = int(std::floor(left));
      const double rightPart = right - rightCell, leftPart = left - leftCell;
      const double* r = row + rightCell;
      const double* l = row + leftCell;
      for (int x = 0; x < w; ++x)
        accumulated[std::size_t(x)] +=
            chord.weight * ((1.0 - rightPart) * r[x] + rightPart * r[x + 1] -
                            (1.0 - leftPart) * l[x] - leftPart * l[x + 1]);
    }
    for (int x = 0; x < w; ++x) out.at(x, y) = float(accumulated[std::size_t(x)] / total);
  }
  return out;
}

void addDiscChords(std::vector<Chord>& chords, double radius, double weight) {
  // Rows at exactly the radius have no length and are left out: a radius of 2 gives dy = -1, 0 and
  // 1, with half lengths 1.73, 2 and 1.73.
  const int reach = int(std::ceil(radius));
  for (int dy = -reach; dy <= reach; ++dy)
    if (radius * radius > dy * dy)
      chords.push_back({dy, std::sqrt(radius * radius - dy * dy), weight});
}

constexpr double ringInner = 0.6;

constexpr double ringingRim = 0.8, ringingReach = 1.35;

Plane throughOptics(const Plane& scene, const FieldScene::Optics& optics) {
  if (optics.size <= 0.0) return scene;
  if (optics.psf == FieldScene::Psf::Gaussian) return gaussianBlur(scene, optics.size);
  std::vector<Chord> chords;
  addDiscChords(chords, optics.size, 1.0);
  // Taking the inner disc away with weight -1 leaves only the band between 0.6 and 1 times the
  // size.
  if (optics.psf == FieldScene::Psf::Ring) addDiscChords(chords, ringInner * optics.size, -1.0);
  if (optics.psf != FieldScene::Psf::RingingDisc) return chordBlur(scene, chords, optics.size);
  // The four discs add up to three zones. For ringing q, the weight is 1 + 4q - 3q - q = 1 within
  // 0.8 of the size, 1 + 3q from there to the size and -q out to 1.35: for q = 0.2 that is 1, 1.6
  // and -0.2. The blur must then be given the outermost radius.
  addDiscChords(chords, optics.size, 3.0 * optics.ringing + optics.ringing);
  addDiscChords(chords, ringingRim * optics.size, -3.0 * optics.ringing);
  addDiscChords(chords, ringingReach * optics.size, -optics.ringing);
  return chordBlur(scene, chords, ringingReach * optics.size);
}

// A level between pixels, by bilinear interpolation; the border repeated beyond the picture.
double sampleAt(const Plane& plane, double x, double y) {
  x = std::clamp(x, 0.0, plane.width - 1.0);
  y = std::clamp(y, 0.0, plane.height - 1.0);
  // Holding the cell at size - 2 makes the last row and column reachable with a fraction of 1
  // while x0 + 1 stays inside. The plane needs two pixels each way, which throughMotion checks
  // first.
  const int x0 = std::min(int(x), plane.width - 2), y0 = std::min(int(y), plane.height - 2);
  const double fx = x - x0, fy = y - y0;
  return (1.0 - fy) * ((1.0 - fx) * plane.at(x0, y0) + fx * plane.at(x0 + 1, y0)) +
         fy * ((1.0 - fx) * plane.at(x0, y0 + 1) + fx * plane.at(x0 + 1, y0 + 1));
}

// The stage's motion: each pixel the weighted mean of points 1/2 px apart along its path.
Plane throughMotion(const Plane& in, const FieldScene::Motion& motion, double fibreAngleDegrees) {
  if (motion.lengthPx <= 0.0 || in.width < 2 || in.height < 2) return in;
  const double direction = (fibreAngleDegrees + motion.angleDegrees) * pi / 180.0;
  // A positive length gives at least two points, so points - 1 is never zero. A length of 3 px
  // gives seven points half a px apart.
  const int points = int(std::ceil(2.0 * motion.lengthPx)) + 1;
  std::vector<double> offsetX, offsetY, weight;
  double total = 0.0;
  for (int k = 0; k < points; ++k) {
    const double t = double(k) / (points - 1);
    // The path is centred on the pixel, so even motion blurs the fibre without moving it.
    offsetX.push_back((t - 0.5) * motion.lengthPx * std::cos(direction));
    offsetY.push_back((t - 0.5) * motion.lengthPx * std::sin(direction));
    // Weights fall linearly to 1 - slowing at the end of the path, which draws the result toward
    // its start. A slowing of 1 gives the last point no weight, and the total remains positive.
    weight.push_back(1.0 - motion.slowing * t);
    total += weight.back();
  }
  Plane out(in.width, in.height, 0.0f);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      double sum = 0.0;
      for (std::size_t k = 0; k < weight.size(); ++k)
        sum += weight[k] * sampleAt(in, x + offsetX[k], y + offsetY[k]);
      out.at(x, y) = float(sum / total);
    }
  return out;
}

// A scanning microscope's rows, each shifted sideways by its own amount.
void jitterLines(Plane& plane, double sigma, std::uint64_t seed) {
  if (sigma <= 0.0 || plane.width < 2) return;
  // A stream of its own: switching jitter on changes no draw of the scene or the sensor.
  NoiseSource rng(seed ^ 0x9FB21C651E98DF25ull);
  // The shifted row is built apart because sampling still reads the old levels of this row. The
  // rows beside it get weight 0 at a whole y, so rows shifted earlier don't leak in.
  std::vector<float> row(static_cast<std::size_t>(plane.width));
  for (int y = 0; y < plane.height; ++y) {
    const double shift = sigma * bell(rng);
    for (int x = 0; x < plane.width; ++x) row[std::size_t(x)] = float(sampleAt(plane, x + shift, y));
    std::copy(row.begin(), row.end(), &plane.values[std::size_t(y) * std::size_t(plane.width)]);
  }
}

double opticsSigma(const FieldScene::Optics& optics) {
  // The standard deviation along one axis: half the radius for an even disc, half the root of the
  // sum of squared radii for a ring. A ring of radius 5 gives about 2.9. The ringing itself is
  // left out of the figure for RingingDisc.
  const double r = optics.size;
  switch (optics.psf) {
    case FieldScene::Psf::Gaussian:
      return r;
    case FieldScene::Psf::Disc:
    case FieldScene::Psf::RingingDisc:
      return 0.5 * r;
    case FieldScene::Psf::Ring:
      return 0.5 * std::sqrt(r * r * (1.0 + ringInner * ringInner));
  }
  return r;
}

// The sensor: green, red and blue (in that order) with their noise.
// `take(i, green, red, blue)` receives pixel i's levels.
template <class Take>
void expose(const IndependentPicture& picture, const Plane& green, Take&& take) {
  const samples::FibreLayout& summary = picture.summary;
  const FieldScene::Sensor& sensor = picture.scene.sensor;
  const FieldScene::Channels& channels = picture.scene.channels;
  const int w = green.width, h = green.height;
  // Separate from the scene's stream, so the noise doesn't depend on how many draws the painting
  // took.
  NoiseSource rng(summary.seed ^ 0xA0761D6478BD642Full);
  std::vector<double> rowOffsets(static_cast<std::size_t>(h)),
      columnOffsets(static_cast<std::size_t>(w));
  // Offsets are drawn even when the pattern strength is zero, which keeps the per-pixel noise the
  // same with and without a pattern.
  for (double& offset : rowOffsets) offset = sensor.rowPattern * bell(rng);
  for (double& offset : columnOffsets) offset = sensor.columnPattern * bell(rng);
  const double background = summary.backgroundGreen,
               contrast = summary.fibreGreen - summary.backgroundGreen;
  // Maps green levels linearly to red, so that each effect painted in green shows in red in
  // proportion. With green 200 to 50 and red 220 to 40 the scale is 1.2, and green 125 becomes
  // 130. Background and fibre must differ in green.
  const double redScale = (channels.redFibre - channels.redBackground) / contrast;
  const double blueScale = (channels.blueFibre - channels.blueBackground) / contrast;
  const double read2 = sensor.readNoise * sensor.readNoise;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double g = green.at(x, y),
                   fixed = rowOffsets[std::size_t(y)] + columnOffsets[std::size_t(x)];
      // Red and blue take green's noise size: nothing measures them.
      const double sigma = std::sqrt(read2 + sensor.shotGain * std::max(g, 0.0));
      double redUnit, blueUnit;
      bellPair(rng, redUnit, blueUnit);
      double noisyGreen;
      if (sensor.photonGain > 0.0) {
        // Counts photons: the spread is the root of their number, rounded to whole photons and
        // never below zero. A level of 50 at gain 2 is 25 photons with a spread of 5, or 10 grey
        // levels. A black pixel keeps only offsets and read noise.
        const double photons = std::max(g, 0.0) / sensor.photonGain;
        const double counted = std::max(0.0, std::floor(photons + std::sqrt(photons) * bell(rng) + 0.5));
        noisyGreen = counted * sensor.photonGain + fixed + sensor.readNoise * bell(rng);
      } else {
        noisyGreen = g + fixed + sigma * bell(rng);
      }
      // Levels are passed on unrounded and may lie outside 0..255; the receiver decides when to
      // clip.
      take(std::size_t(y) * std::size_t(w) + std::size_t(x), noisyGreen,
           channels.redBackground + (g - background) * redScale + fixed + sigma * redUnit,
           channels.blueBackground + (g - background) * blueScale + fixed + sigma * blueUnit);
    }
}

// An RGGB mosaic (red on even rows and columns) and its bilinear demosaicing.
void throughMosaic(std::array<Plane, 3>& planes) {
  const int w = planes[0].width, h = planes[0].height;
  if (w < 2 || h < 2) return;
  Plane mosaic(w, h, 0.0f);
  // The recorded values go into a plane of their own, because the planes are overwritten below
  // while neighbours are still being read.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Channel numbers follow the planes' order of green, red, blue. Green takes the odd
      // diagonals, red the even rows and blue the odd rows of the rest.
      const int channel = (x + y) % 2 == 1 ? 0 : (y % 2 == 0 ? 1 : 2);
      mosaic.at(x, y) = planes[std::size_t(channel)].at(x, y);
    }
  // Index -1 becomes 1 and w becomes w - 2, so odd stays odd and each neighbour has the expected
  // colour. Repeating the border pixel would mix the channels.
  const auto m = [&](int x, int y) {  // mirrored at the borders, which keeps the pattern
    x = x < 0 ? -x : (x >= w ? 2 * w - 2 - x : x);
    y = y < 0 ? -y : (y >= h ? 2 * h - 2 - y : y);
    return mosaic.at(x, y);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float cross = 0.25f * (m(x - 1, y) + m(x + 1, y) + m(x, y - 1) + m(x, y + 1));
      const float rowPair = 0.5f * (m(x - 1, y) + m(x + 1, y)),
                  columnPair = 0.5f * (m(x, y - 1) + m(x, y + 1));
      const float diagonal =
          0.25f * (m(x - 1, y - 1) + m(x + 1, y - 1) + m(x - 1, y + 1) + m(x + 1, y + 1));
      const bool evenRow = y % 2 == 0, evenColumn = x % 2 == 0;
      // On an even row the red samples lie left and right and the blue ones above and below; on an
      // odd row it is the other way round.
      if ((x + y) % 2 == 1) {  // green site
        planes[0].at(x, y) = mosaic.at(x, y);
        planes[1].at(x, y) = evenRow ? rowPair : columnPair;
        planes[2].at(x, y) = evenRow ? columnPair : rowPair;
      } else {
        // At a red or blue site the four direct neighbours are green and the four diagonal ones
        // have the third colour.
        planes[0].at(x, y) = cross;
        planes[1].at(x, y) = evenColumn ? mosaic.at(x, y) : diagonal;
        planes[2].at(x, y) = evenColumn ? diagonal : mosaic.at(x, y);
      }
    }
}

// Unsharp masking against a 3 x 3 binomial smoothing (borders repeated).
void sharpen(Plane& plane, double amount) {
  const int w = plane.width, h = plane.height;
  if (w < 2) return;
  Plane across(w, h, 0.0f);
  for (int y = 0; y < h; ++y) {
    const float* in = &plane.values[std::size_t(y) * std::size_t(w)];
    float* out = &across.values[std::size_t(y) * std::size_t(w)];
    // The repeated border pixel adds its quarter to the centre's half, hence 0.75.
    out[0] = 0.75f * in[0] + 0.25f * in[1];
    for (int x = 1; x + 1 < w; ++x) out[x] = 0.25f * (in[x - 1] + in[x + 1]) + 0.5f * in[x];
    out[w - 1] = 0.75f * in[w - 1] + 0.25f * in[w - 2];
  }
  const auto gain = float(amount);
  // The row can be changed in place because the smoothing reads only `across`. At a step from 0 to
  // 100 the first bright pixel smooths to 75, so an amount of 1 lifts it to 125; such overshoot
  // stays until toByte clips it.
  for (int y = 0; y < h; ++y) {
    const float* above = &across.values[std::size_t(std::max(y - 1, 0)) * std::size_t(w)];
    const float* level = &across.values[std::size_t(y) * std::size_t(w)];
    const float* below = &across.values[std::size_t(std::min(y + 1, h - 1)) * std::size_t(w)];
    float* row = &plane.values[std::size_t(y) * std::size_t(w)];
    for (int x = 0; x < w; ++x)
      row[x] += gain * (row[x] - (0.25f * (above[x] + below[x]) + 0.5f * level[x]));
  }
}

std::uint8_t toByte(double level) {
  // Written as a negation so that a NaN also gives 0 instead of reaching the cast.
  if (!(level > 0.0)) return 0;
  return level >= 254.5 ? 255 : std::uint8_t(level + 0.5);
}

// 8 x 8 block cosine coding: each block's coefficients rounded to steps growing with
// frequency, all scaled by the quality as a camera's encoder does.
class BlockCoder {
  using Block = float[8][8];

 public:
  explicit BlockCoder(int quality) {
    // The factors make the cosine rows orthonormal, so the transpose is the inverse and one
    // routine serves both directions.
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n)
        transposed_[n][k] = basis_[k][n] =
            float((k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * pi / 16.0));
    // Quality 25 doubles the steps, 50 leaves them as they are and 75 halves them; at 100 the
    // scale is 0 and the lower limit of 1 takes over. Quality must be above 0.
    const double scale = quality < 50 ? 50.0 / quality : (100.0 - quality) / 50.0;
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v) {
        // At quality 50 the steps run from 10 for the block's mean to 119 for the highest
        // frequency, so fine detail is lost first. The floor of 1 also prevents a division by zero
        // in code().
        luma_[std::size_t(u * 8 + v)] = float(
            std::max(1.0, std::floor(16.0 * scale * (0.6 + 0.35 * (u + v) + 0.04 * u * v) + 0.5)));
        chroma_[std::size_t(u * 8 + v)] =
            float(std::max(1.0, std::floor(16.0 * scale * (1.1 + 0.55 * (u + v)) + 0.5)));
      }
  }
  // `plane` is width x height, both multiples of 8.
  void code(std::vector<float>& plane, int width, int height, bool chroma) const {
    const std::array<float, 64>& steps = chroma ? chroma_ : luma_;
    Block block;
    for (int by = 0; by < height; by += 8)
      for (int bx = 0; bx < width; bx += 8) {
        for (int m = 0; m < 8; ++m)
          for (int n = 0; n < 8; ++n)
            block[m][n] =
                plane[std::size_t(by + m) * std::size_t(width) + std::size_t(bx + n)] - 128.0f;
        transform(block, basis_, transposed_);
        for (int u = 0; u < 8; ++u)
          for (int v = 0; v < 8; ++v) {
            // This rounding is the only lossy step. The cast drops the fraction, so half is added
            // away from zero: 2.6 units become 3 and -2.6 become -3, while values under half a
            // step vanish.
            const float step = steps[std::size_t(u * 8 + v)], units = block[u][v] / step;
            block[u][v] = float(int(units + (units < 0.0f ? -0.5f : 0.5f))) * step;
          }
        transform(block, transposed_, basis_);
        for (int m = 0; m < 8; ++m)
          for (int n = 0; n < 8; ++n)
            plane[std::size_t(by + m) * std::size_t(width) + std::size_t(bx + n)] =
                block[m][n] + 128.0f;
      }
  }

 private:
  // x = m x m^T, as rows of axpys: `m` is the basis for the forward transform, its
  // transpose for the inverse; `mt` the other one.
  static void transform(Block& x, const Block& m, const Block& mt) {
    // The first product is collected here because it reads all rows of x, which the second loop
    // then overwrites.
    Block t{};
    for (int a = 0; a < 8; ++a)
      for (int c = 0; c < 8; ++c)
        for (int b = 0; b < 8; ++b) t[a][b] += m[a][c] * x[c][b];
    for (int a = 0; a < 8; ++a) {
      float row[8] = {};
      for (int c = 0; c < 8; ++c)
        for (int b = 0; b < 8; ++b) row[b] += t[a][c] * mt[c][b];
      for (int b = 0; b < 8; ++b) x[a][b] = row[b];
    }
  }

  Block basis_, transposed_;
  std::array<float, 64> luma_{}, chroma_{};
};

void throughJpeg(std::vector<std::uint8_t>& bytes, int w, int h, int quality) {
  // Rounded up to multiples of 16, so that the halved chroma planes are multiples of 8 as code()
  // requires: a height of 600 becomes 608, with chroma 304.
  const int pw = (w + 15) / 16 * 16, ph = (h + 15) / 16 * 16, cw = pw / 2, ch = ph / 2;
  std::vector<float> luma(std::size_t(pw) * std::size_t(ph)),
      blueDiff(std::size_t(cw) * std::size_t(ch), 0.0f), redDiff(blueDiff.size(), 0.0f);
  // Pixels in the padding repeat the last row and column, which avoids an artificial edge within
  // the border blocks.
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      const std::uint8_t* p = &bytes[(std::size_t(std::min(y, h - 1)) * std::size_t(w) +
                                      std::size_t(std::min(x, w - 1))) *
                                     3];
      // The bytes are in the order blue, green, red, as drawIndependentPicture stores them.
      const float b = p[0], g = p[1], r = p[2];
      const float lum = 0.299f * r + 0.587f * g + 0.114f * b;
      luma[std::size_t(y) * std::size_t(pw) + std::size_t(x)] = lum;
      const std::size_t c = std::size_t(y / 2) * std::size_t(cw) + std::size_t(x / 2);
      // Four pixels share one chroma entry and each adds a quarter, so the planes must start at
      // zero. The 128 centres the values as code() expects.
      blueDiff[c] += 0.25f * (128.0f + 0.564f * (b - lum));
      redDiff[c] += 0.25f * (128.0f + 0.713f * (r - lum));
    }
  const BlockCoder coder(quality);
  coder.code(luma, pw, ph, false);
  coder.code(blueDiff, cw, ch, true);
  coder.code(redDiff, cw, ch, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Only the real picture is read back. Chroma is repeated over each 2 x 2 group, which
      // softens colour edges while luma keeps full resolution.
      const double lum = luma[std::size_t(y) * std::size_t(pw) + std::size_t(x)];
      const std::size_t c = std::size_t(y / 2) * std::size_t(cw) + std::size_t(x / 2);
      const double cb = blueDiff[c] - 128.0, cr = redDiff[c] - 128.0f;
      std::uint8_t* p = &bytes[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
      p[0] = toByte(lum + 1.772 * cb);
      p[1] = toByte(lum - 0.344 * cb - 0.714 * cr);
      p[2] = toByte(lum + 1.402 * cr);
    }
}

// Levels of one channel for a contrast: dark fibres on a bright field (at least `brightest`),
// or bright on dark.
void chooseLevels(NoiseSource& rng, int contrast, bool darkFibre, int& background, int& fibre,
                  int brightest = 120) {
  // Both branches leave room for the contrast within 0..255. A dark fibre of contrast 180 gets a
  // background of 190..240 and so a level of at least 10; a bright one of contrast 225 gets a
  // background of 5..20 and a level of at most 245. `brightest` matters only for dark fibres.
  if (darkFibre) {
    const int lowest = std::max(brightest, contrast + 10);
    background = uniformInt(rng, lowest, std::max(240, lowest));
    fibre = background - contrast;
  } else {
    background = uniformInt(rng, 5, std::max(5, std::min(60, 245 - contrast)));
    fibre = background + contrast;
  }
}

struct PictureSize {
  int width, height;
};
constexpr PictureSize cameraSizes[] = {{800, 600},   {1024, 768},  {1280, 960},
                                       {1280, 1024}, {1360, 1024}, {1600, 1200}};

IndependentPicture choosePicture(Category category, int index, std::uint64_t seed) {
  // Each picture gets its stream from the seed, category and index alone, so asking for more
  // pictures leaves the earlier ones unchanged. The + 1 keeps the first picture of category 0 from
  // using the bare seed.
  NoiseSource rng(seed ^ (0xD1B54A32D192ED03ull *
                          (std::uint64_t(category) * 1000003ull + std::uint64_t(index) + 1)));
  IndependentPicture picture;
  picture.category = category;
  samples::FibreLayout& summary = picture.summary;
  FieldScene& scene = picture.scene;
  summary.seed = bits(rng);
  summary.noiseShape = samples::NoiseShape::Gaussian;
  // The upper limit is the last index of cameraSizes and must follow any change to that table.
  const PictureSize size = cameraSizes[uniformInt(rng, 0, 5)];
  summary.width = size.width;
  summary.height = size.height;

  // The common width is drawn first and then replaced where the category needs another range.
  // Later settings must use `width`, not this first draw.
  double width = logUniform(rng, 15.0, 250.0);
  if (category == Category::Thin) width = uniform(rng, 8.0, 14.0);
  if (category == Category::Wide) width = uniform(rng, 250.0, 400.0);
  if (category == Category::OffCentre) width = logUniform(rng, 15.0, 150.0);
  summary.fibreWidth = width;
  summary.angleDegrees = category == Category::SteepTilt ? anySign(rng) * uniform(rng, 25.0, 35.0)
                                                         : uniform(rng, -20.0, 20.0);
  const double cosine = std::cos(summary.angleDegrees * pi / 180.0), half = 0.5 * width;

  const bool darkFibre = index % 2 == 0;
  int contrast = uniformInt(rng, 50, 180);
  if (category == Category::LowContrast) contrast = uniformInt(rng, 20, 40);
  if (category == Category::Colour) contrast = uniformInt(rng, 40, 80);
  chooseLevels(rng, contrast, darkFibre, summary.backgroundGreen, summary.fibreGreen);
  // Replaces the levels just chosen: a dark fibre lies at 5..40 and a bright one's background at
  // 2..10. The contrast is at least 20, so the divisions by it in expose stay defined.
  if (category == Category::ShotNoise) {  // low light: few photons everywhere
    contrast = uniformInt(rng, 20, 60);
    summary.backgroundGreen = darkFibre ? contrast + uniformInt(rng, 5, 40) : uniformInt(rng, 2, 10);
    summary.fibreGreen = summary.backgroundGreen + (darkFibre ? -contrast : contrast);
  }

  // A camera close to grey: red and blue near green's levels.
  FieldScene::Channels& channels = scene.channels;
  // Red and blue keep the direction of green's contrast, within 10 % of its size, around a
  // background up to 8 levels away. Category::Colour may overwrite them later.
  const auto nearGreen = [&](int& background, int& fibre) {
    background = std::clamp(summary.backgroundGreen + uniformInt(rng, -8, 8), 0, 255);
    fibre = std::clamp(background + int(std::lround((summary.fibreGreen - summary.backgroundGreen) *
                                                    uniform(rng, 0.9, 1.1))),
                       0, 255);
  };
  nearGreen(channels.redBackground, channels.redFibre);
  nearGreen(channels.blueBackground, channels.blueFibre);

  scene.optics = {FieldScene::Psf::Gaussian, uniform(rng, 0.5, 1.3)};
  scene.sensor.readNoise = uniform(rng, 0.8, 4.0);
  scene.sensor.shotGain = uniform(rng, 0.0, 0.06);

  summary.axisX = summary.width / 2;
  // The axis crosses the middle column within 0.4 half widths of the middle row, so the fibre
  // covers the picture's centre. Dividing by the cosine converts a distance across the fibre to
  // one along the column.
  summary.axisY = 0.5 * summary.height + uniform(rng, -0.4, 0.4) * half / cosine;

  switch (category) {
    case Category::Plain:
    case Category::SteepTilt:
    case Category::LowContrast:
    case Category::Thin:
    case Category::Wide:
      break;
    case Category::Neighbour:
    case Category::Touching: {
      const bool touching = category == Category::Touching;
      FieldScene::Neighbour& n = scene.neighbour;
      n.width = std::clamp(width * uniform(rng, 0.4, 1.5), 6.0, 300.0);
      n.gap = touching ? uniform(rng, 0.0, 1.0) : logUniform(rng, 2.0, 40.0);
      n.level = uniform(rng, 0.8, 1.15);
      n.side = chance(rng, 0.5) ? 1 : -1;
      if (touching)
        scene.optics.size = uniform(rng, 0.8, 2.5);  // blurred together
      else
        n.skewDegrees = chance(rng, 0.5) ? 0.0 : uniform(rng, -0.25, 0.25);
      break;
    }
    case Category::Rim: {
      FieldScene::Rim& rim = scene.rim;
      if (chance(rng, 0.7)) {  // a phase line just inside the edge
        rim.level = anySign(rng) * uniform(rng, 0.15, 0.7);
        rim.depth = uniform(rng, 0.8, 4.0);
        rim.lowerShare = chance(rng, 0.5) ? 1.0 : uniform(rng, 0.3, 1.0);
        rim.coverage = chance(rng, 0.5) ? 1.0 : uniform(rng, 0.3, 0.9);
      } else {  // a glass fibre as a lens: broad dark borders, a bright line along the axis
        // The negative lensLevel works against the fibre's contrast and so lightens the middle of
        // a dark fibre, while the positive rim strengthens the borders.
        rim.level = uniform(rng, 0.2, 0.5);
        rim.depth = std::max(1.5, uniform(rng, 0.08, 0.2) * half);
        rim.lensLevel = -uniform(rng, 0.3, 0.9);
        rim.lensWidth = std::max(1.5, uniform(rng, 0.1, 0.3) * half);
      }
      break;
    }
    case Category::Halo: {
      FieldScene::Halo& halo = scene.halo;
      // The negative sign, in three of four pictures, starts the halo on the side opposite to the
      // fibre.
      halo.level = (chance(rng, 0.75) ? -1.0 : 1.0);
      halo.lowerShare = chance(rng, 0.5) ? 1.0 : uniform(rng, 0.4, 1.0);
      halo.glow = chance(rng, 0.3);
      if (halo.glow) {
        halo.level *= uniform(rng, 0.05, 0.35);
        halo.decay = uniform(rng, 3.0, 30.0);
      } else {
        halo.level *= uniform(rng, 0.1, 0.6);
        halo.period = uniform(rng, 4.0, 16.0);
        halo.decay = uniform(rng, 0.4, 2.0) * halo.period;
      }
      break;
    }
    case Category::Illumination: {
      FieldScene::Light& light = scene.light;
      bool any = false;
      if (chance(rng, 0.55)) {
        light.vignette = uniform(rng, 0.1, 0.45);
        any = true;
      }
      if (chance(rng, 0.55)) {
        light.rampShare = uniform(rng, 0.05, 0.35);
        light.rampAngleDegrees = uniform(rng, 0.0, 360.0);
        any = true;
      }
      if (chance(rng, 0.55)) {
        light.hotSpotShare = uniform(rng, 0.1, 0.4);
        light.hotSpotX = uniform(rng, 0.0, 1.0), light.hotSpotY = uniform(rng, 0.0, 1.0);
        light.hotSpotRadius = uniform(rng, 0.15, 0.5);
        any = true;
      }
      if (chance(rng, 0.5)) {
        scene.sensor.rowPattern = uniform(rng, 0.3, 2.5);
        scene.sensor.columnPattern = uniform(rng, 0.3, 2.5);
        any = true;
      }
      // Four independent chances can all fail, so a vignette is forced in that case and the
      // category always shows some unevenness.
      if (!any) light.vignette = uniform(rng, 0.1, 0.45);
      break;
    }
    case Category::Dust:
      scene.dust.blobs = uniformInt(rng, 0, 6);
      scene.dust.hairs = uniformInt(rng, 0, 3);
      scene.dust.specks = uniformInt(rng, 2, 30);
      scene.dust.specksOnColumn = uniformInt(rng, 1, 4);
      break;
    case Category::Crossing: {
      FieldScene::Crossing& c = scene.crossing;
      c.width = std::clamp(width * uniform(rng, 0.3, 1.5), 6.0, 400.0);
      c.angleDegrees = anySign(rng) * uniform(rng, 25.0, 90.0);
      c.along = uniform(rng, -0.4, 0.4) * summary.width;
      c.level = uniform(rng, 0.6, 1.2);
      break;
    }
    case Category::Bend: {
      FieldScene::Bend& bend = scene.bend;
      // One draw settles both parts: below 0.5 only a bow, from 0.7 only a wave and in between
      // both, so no picture of this category stays straight.
      const double mode = rng.next();
      if (mode < 0.7) {
        bend.bowPx = anySign(rng) * uniform(rng, 3.0, 60.0);
        bend.bowVertex = uniform(rng, -0.3, 0.3) * 0.5 * summary.width;
      }
      if (mode >= 0.5) {
        bend.waveLength = uniform(rng, 150.0, 700.0);
        // The steepest slope of a wave is amplitude * 2 * pi / length, which this limits to 0.08.
        // A wave 150 px long is held to about 1.9 px.
        bend.waveAmplitude = std::min(uniform(rng, 0.5, 6.0), 0.08 * bend.waveLength / (2.0 * pi));
        bend.wavePhase = uniform(rng, 0.0, 2.0 * pi);
      }
      break;
    }
    case Category::Texture: {
      FieldScene::Texture& t = scene.texture;
      if (chance(rng, 0.6)) {
        t.fibrilLevel = anySign(rng) * uniform(rng, 0.08, 0.4);
        t.fibrilTwistDegrees = chance(rng, 0.5) ? 0.0 : uniform(rng, -4.0, 4.0);
      }
      if (chance(rng, 0.45)) {
        t.scaleLevel = anySign(rng) * uniform(rng, 0.1, 0.45);
        t.scaleSpacing = uniform(rng, 5.0, 20.0);
        t.scaleToothPx = chance(rng, 0.5) ? uniform(rng, 0.3, 2.0) : 0.0;
      }
      if (chance(rng, 0.35)) {
        t.granuleDensity = uniform(rng, 0.0005, 0.006);
        t.granuleLevel = uniform(rng, 0.2, 0.8);
      }
      if (chance(rng, 0.3)) {
        t.medullaShare = uniform(rng, 0.1, 0.35);
        t.medullaLevel = anySign(rng) * uniform(rng, 0.2, 0.6);
      }
      // If none of the features was drawn, fibrils are added so that the picture has texture at
      // all.
      if (t.fibrilLevel == 0.0 && t.scaleLevel == 0.0 && t.granuleDensity == 0.0 &&
          t.medullaLevel == 0.0)
        t.fibrilLevel = anySign(rng) * uniform(rng, 0.08, 0.4);
      break;
    }
    case Category::Jpeg:
      scene.camera.jpegQuality = uniformInt(rng, 15, 90);
      scene.camera.sharpen = chance(rng, 0.5) ? uniform(rng, 0.3, 1.2) : 0.0;
      break;
    case Category::Colour: {
      // A stained fibre under a tinted light: red and/or blue brighter than green, with more
      // contrast.
      const double mode = rng.next();
      // Green's background serves as the lower limit on a bright field, so the stained channel is
      // at least as bright there and has 1.4 to 2.8 times green's contrast.
      const auto stronger = [&](int& background, int& fibre) {
        const int own = std::min(225, int(std::lround(contrast * uniform(rng, 1.4, 2.8))));
        chooseLevels(rng, own, darkFibre, background, fibre, summary.backgroundGreen);
      };
      // The two ranges overlap between 0.33 and 0.67, where both channels are changed; every draw
      // changes at least one.
      if (mode < 0.67) stronger(channels.redBackground, channels.redFibre);
      if (mode >= 0.33) stronger(channels.blueBackground, channels.blueFibre);
      scene.sensor.bayer = true;
      break;
    }
    case Category::OffCentre: {
      // The offset in half widths that still leaves 8 px between the fibre's far edge and the
      // border at the middle column. For a level fibre of half width 50 in 600 rows it is 292 / 50
      // - 1 = 4.84, which the clamp below cuts to 3.
      const double room = (0.5 * summary.height - 8.0) * cosine / half - 1.0;
      if (room < 0.8) {  // too wide to stand off in this picture: narrower
        summary.fibreWidth = width = 2.0 * (0.5 * summary.height - 8.0) * cosine / 1.8;
      }
      const double reach = std::clamp(room, 0.8, 3.0);
      summary.axisY =
          0.5 * summary.height + anySign(rng) * uniform(rng, 0.8, reach) * 0.5 * width / cosine;
      break;
    }
    case Category::TwoLayers: {
      FieldScene::Layers& layers = scene.layers;
      layers.coreShare = 1.0 / uniform(rng, 1.2, 3.0);
      layers.sheathLevel = uniform(rng, 0.2, 0.8);
      // The sheath's thickness is (1 - coreShare) * half, and 15 % of it keeps the core well
      // inside: for half 50 and share 0.5 the shift is at most 3.75 px.
      layers.coreOffsetPx = uniform(rng, -0.15, 0.15) * (1.0 - layers.coreShare) * half;
      if (chance(rng, 0.5)) {
        layers.sheathRipple = uniform(rng, 0.02, 0.1);
        layers.ripplePx = uniform(rng, 100.0, 600.0);
      }
      break;
    }
    case Category::Medulla:
      scene.texture.medullaShare = uniform(rng, 0.2, 0.6);
      scene.texture.medullaLevel = anySign(rng) * uniform(rng, 0.2, 0.6);
      scene.texture.medullaBroken = chance(rng, 0.5);
      break;
    case Category::Charging:
      scene.charging.level = uniform(rng, 0.2, 0.8);
      scene.charging.cap = uniform(rng, 2.0, 6.0);
      scene.sensor.rowPattern = uniform(rng, 1.0, 5.0);
      scene.sensor.lineJitter = uniform(rng, 0.1, 0.6);
      break;
    case Category::Lens:
      scene.lens.level = anySign(rng) * uniform(rng, 0.15, 0.6);
      scene.lens.cap = uniform(rng, 3.0, 20.0);
      break;
    case Category::Motion: {
      FieldScene::Motion& motion = scene.motion;
      motion.lengthPx = uniform(rng, 2.0, 14.0);
      motion.angleDegrees = (chance(rng, 0.5) ? 0.0 : 90.0) + uniform(rng, -5.0, 5.0);
      motion.slowing = chance(rng, 0.5) ? 0.0 : uniform(rng, 0.3, 1.0);
      break;
    }
    case Category::ShotNoise:
      scene.sensor.readNoise = uniform(rng, 0.5, 2.0);
      // Photon counting supplies the noise that grows with the level, so the Gaussian share is
      // switched off to avoid counting it twice.
      scene.sensor.shotGain = 0.0;
      scene.sensor.photonGain = uniform(rng, 0.3, 2.5);
      break;
    case Category::Defocus:
      scene.optics = {FieldScene::Psf::RingingDisc, uniform(rng, 1.0, 6.0), uniform(rng, 0.1, 0.35)};
      break;
    case Category::PictureBlur: {
      const double mode = rng.next();
      if (mode < 0.5)
        scene.optics = {FieldScene::Psf::Gaussian, uniform(rng, 0.4, 4.0)};
      else
        scene.optics = {mode < 0.75 ? FieldScene::Psf::Disc : FieldScene::Psf::Ring,
                        uniform(rng, 1.0, 6.0)};
      break;
    }
  }
  // Computed after the switch because several categories replace the optics. It covers the optics
  // alone, not motion.
  summary.edgeBlur = opticsSigma(scene.optics);
  const double middle = 0.5 * (summary.backgroundGreen + summary.fibreGreen);
  // Noise at the level halfway up the edge. Photon counting has variance (level / gain) * gain *
  // gain = level * gain, so photonGain enters the same way as shotGain: level 50 at gain 2 adds
  // 100.
  summary.noise = std::sqrt(scene.sensor.readNoise * scene.sensor.readNoise +
                            (scene.sensor.shotGain + scene.sensor.photonGain) * middle);
  return picture;
}

}  // namespace

std::vector<IndependentPicture> chooseIndependentPictures(std::uint64_t seed, int perCategory) {
  std::vector<IndependentPicture> pictures;
  for (int c = 0; c < CategoryCount; ++c)
    for (int i = 0; i < perCategory; ++i) pictures.push_back(choosePicture(Category(c), i, seed));
  return pictures;
}

std::vector<std::uint8_t> drawIndependentPicture(const IndependentPicture& picture) {
  const int w = picture.summary.width, h = picture.summary.height;
  // The painting uses the seed unchanged, while jitter and sensor mix it with constants of their
  // own; all three streams therefore depend only on the picture.
  NoiseSource rng(picture.summary.seed);
  // The order follows the light: optics, then motion, then line jitter, and noise only after them,
  // so that no blur smooths it.
  Plane green = throughMotion(throughOptics(drawScene(picture, rng), picture.scene.optics),
                              picture.scene.motion, picture.summary.angleDegrees);
  jitterLines(green, picture.scene.sensor.lineJitter, picture.summary.seed);
  std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 3);
  const auto store = [&](std::size_t i, double g, double r, double b) {
    bytes[3 * i + 0] = toByte(b);
    bytes[3 * i + 1] = toByte(g);
    bytes[3 * i + 2] = toByte(r);
  };
  const double sharpening = picture.scene.camera.sharpen;
  // Demosaicing and sharpening combine neighbouring levels, so they need whole planes of unrounded
  // values. Otherwise expose writes bytes directly and no planes are kept.
  if (picture.scene.sensor.bayer || sharpening > 0.0) {  // the camera works on the levels
    std::array<Plane, 3> planes{Plane(w, h, 0.0f), Plane(w, h, 0.0f), Plane(w, h, 0.0f)};
    expose(picture, green, [&](std::size_t i, double g, double r, double b) {
      planes[0].values[i] = float(g);
      planes[1].values[i] = float(r);
      planes[2].values[i] = float(b);
    });
    // Colour must be complete at each pixel before sharpening, which therefore also sharpens what
    // the interpolation left behind.
    if (picture.scene.sensor.bayer) throughMosaic(planes);
    if (sharpening > 0.0)
      for (Plane& plane : planes) sharpen(plane, sharpening);
    for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i)
      store(i, planes[0].values[i], planes[1].values[i], planes[2].values[i]);
  } else {
    expose(picture, green, store);
  }
  // Runs on the finished bytes, so the block coding sees clipped and rounded levels. A quality of
  // 0 or less means no coding.
  if (picture.scene.camera.jpegQuality > 0)
    throughJpeg(bytes, w, h, picture.scene.camera.jpegQuality);
  return bytes;
}

std::string independentDrawingDescription() {
  // The numbers in this text repeat the ranges that choosePicture draws from, so a change to a
  // range there needs the same change here.
  return "The independent drawing paints each fibre's body as a band of known half width whose "
         "edges rise across 1 px, so the true width is the distance between the halfway points of "
         "those rises; every trouble is added on top, then uneven light multiplies the scene, the "
         "optics blur it (a Gaussian of sigma 0.5..1.3 px), the sensor adds noise that grows with "
         "the level (read noise 0.8..4 grey levels plus shot noise) and the picture is rounded to "
         "bytes. Dark fibres on a bright field absorb (overlaps multiply) and bright fibres on a "
         "dark field scatter (overlaps add), alternately; sizes are camera formats from 800 x 600 "
         "to 1600 x 1200, widths 15..250 px (log-uniform), angles within +-20 degrees, contrasts "
         "50..180. *Parallel neighbour*: a second fibre 0.4..1.5 times as wide at 0.8..1.15 times "
         "the level, 2..40 px away, half of them turned up to 0.25 degrees. *Rim*: a line just "
         "inside each edge that rises sharply and tails off inward (peak 0.8..4 px in, +-15..70 % "
         "of the contrast), sometimes weaker on one side or only along parts of the fibre; or a "
         "glass fibre acting as a lens, with broad dark borders and a bright line along its axis. "
         "*Halo*: damped ringing fringes outside the edges (period 4..16 px, one to several "
         "fringes), mostly opposite to the fibre, or a long scattered-light glow. *Uneven light*: "
         "a cos^4 vignette, a linear ramp, a broad hot spot and fixed row and column offsets, one "
         "to four of them. *Dust*: soft shadows of out-of-focus dust with darker rims, curved "
         "hairs, sharp specks, and one to four specks on the middle column across the fibre. "
         "*Crossing*: another fibre at 25..90 degrees anywhere along the axis. *Bend*: a parabolic "
         "bow of 3..60 px at the ends and/or a gentle wave. *Texture*: fibrils along the fibre "
         "(sometimes twisted), cuticle scales across it whose free edges may stand out of the "
         "outline, pigment granules and a broken medulla. *Steep tilt*: 25..35 degrees. *JPEG*: "
         "optional unsharp masking, then 8 x 8 cosine blocks of YCbCr with chroma halved each "
         "way, quality 15..90, on our own step table. *Colour*: green contrast 40..80, red and/or "
         "blue brighter with 1.4..2.8 times that contrast, seen through an RGGB mosaic and "
         "bilinear demosaicing. *Low contrast*: 20..40 grey levels. *Very thin*: 8..14 px; *very "
         "wide*: 250..400 px. *Off the centre*: the axis 0.8..3 half widths off the middle row. "
         "*Picture blur*: a Gaussian of sigma 0.4..4 px, a defocus disc or a ring of radius "
         "1..6 px. *Sheath and core*: stacked absorbers or scatterers, a core 1/3..1/1.2 of the "
         "width, up to 15 % of the sheath's thickness off the axis, in a sheath of 20..80 % of the "
         "contrast that may ripple by up to 10 % along the fibre. *Medulla*: 20..60 % of the width, "
         "darker or lighter by 20..60 % of the contrast, continuous or broken. *Touching "
         "neighbour*: a second fibre 0..1 px away, both blurred together by an optical sigma of "
         "0.8..2.5 px. *Charging bands (SEM)*: the edge effect of a round fibre (1 / cos of the "
         "surface's slope, capped) brightening its borders by 20..80 % of the contrast, with row "
         "offsets of 1..5 grey levels and rows shifted sideways by 0.1..0.6 px. *Round fibre as a "
         "lens*: the intensity follows the curvature of a glass cylinder's thickness, bright or "
         "dark borders capped 3..20 times the centre's change, with a line of the other sign "
         "just outside each edge. *Motion blur*: a smear of 2..14 px along or across the fibre, "
         "at even speed or slowing down. *Shot noise in low light*: 20..60 grey levels of contrast "
         "in a dim picture, photons worth 0.3..2.5 grey levels each. *Defocus with ringing*: a "
         "disc of radius 1..6 px with a bright rim and a negative band beyond it.";
}

}  // namespace merovac::study
