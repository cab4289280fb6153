/*
 * Turns a plane of green levels into a mask of fibre cells and reports the threshold and polarity
 * used. findFibreMask drives the rest: it smooths the levels, takes Otsu's threshold of the
 * smoothed plane and splits that plane into two complementary masks. When the caller leaves the
 * polarity open, ridgeSpread scores both masks through the distance map. The chosen mask is then
 * cleaned in two passes over its connected components, small pieces first and small holes second.
 * No state is kept between calls.
 */
#include "fibres/fibre_mask.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "fibres/components.hpp"
#include "fibres/distance_map.hpp"

namespace merovac {

const char* polarityName(Polarity polarity) {
  switch (polarity) {
    case Polarity::Auto: return "auto";
    case Polarity::Dark: return "dark";
    case Polarity::Bright: return "bright";
  }
  return "";
}

// Compares against polarityName itself, so the two directions cannot drift apart. The match is
// exact, case included; any other text gives nullopt.
std::optional<Polarity> polarityNamed(std::string_view name) {
  for (const Polarity polarity : {Polarity::Auto, Polarity::Dark, Polarity::Bright})
    if (name == polarityName(polarity)) return polarity;
  return std::nullopt;
}

GreyPlane smoothBinomial(const GreyPlane& levels) {
  const int W = levels.width, H = levels.height;
  const auto column = [&](const auto& plane, int x) { return plane.cells.data() + plane.index(std::clamp(x, 0, W - 1), 0); };
  // The first pass keeps its sums unscaled, at most 16 * 255 = 4080, so that rounding happens only
  // once, after the second pass.
  ColumnPlane<int> across(W, H);
  for (int x = 0; x < W; ++x) {
    const std::uint8_t *a = column(levels, x - 2), *b = column(levels, x - 1), *c = column(levels, x),
                       *d = column(levels, x + 1), *e = column(levels, x + 2);
    int* out = across.cells.data() + across.index(x, 0);
    for (int y = 0; y < H; ++y) out[y] = a[y] + 4 * b[y] + 6 * c[y] + 4 * d[y] + e[y];
  }
  GreyPlane smooth(W, H);
  for (int x = 0; x < W; ++x) {
    const int* in = across.cells.data() + across.index(x, 0);
    std::uint8_t* out = smooth.cells.data() + smooth.index(x, 0);
    const auto row = [&](int y) { return in[std::clamp(y, 0, H - 1)]; };
    // The largest sum is 256 * 255 = 65280, and (65280 + 128) / 256 is 255, so the result fits a
    // byte without clamping.
    const auto put = [&](int y, int sum) { out[y] = std::uint8_t((sum + 128) / 256); };
    // Only the two rows at each end need the clamped access. The three loops visit each row once
    // even in low pictures: with H = 3 this one takes rows 0 and 1, the middle one none and the
    // last one row 2.
    for (int y = 0; y < std::min(2, H); ++y) put(y, row(y - 2) + 4 * row(y - 1) + 6 * row(y) + 4 * row(y + 1) + row(y + 2));
    for (int y = 2; y < H - 2; ++y) put(y, in[y - 2] + 4 * in[y - 1] + 6 * in[y] + 4 * in[y + 1] + in[y + 2]);
    for (int y = std::max(2, H - 2); y < H; ++y)
      put(y, row(y - 2) + 4 * row(y - 1) + 6 * row(y) + 4 * row(y + 1) + row(y + 2));
  }
  return smooth;
}

int otsuThreshold(const GreyPlane& levels) {
  // Four histograms, cell by cell in turn, added: a run of equal levels does not wait on one
  // counter.
  std::array<std::array<std::int64_t, 256>, 4> counts{};
  const std::uint8_t* cell = levels.cells.data();
  const std::size_t cells = levels.cells.size();
  std::size_t i = 0;
  for (; i + 4 <= cells; i += 4) {
    ++counts[0][cell[i]];
    ++counts[1][cell[i + 1]];
    ++counts[2][cell[i + 2]];
    ++counts[3][cell[i + 3]];
  }
  for (; i < cells; ++i) ++counts[0][cell[i]];
  std::array<std::int64_t, 256> histogram{};
  for (std::size_t level = 0; level < 256; ++level)
    histogram[level] = counts[0][level] + counts[1][level] + counts[2][level] + counts[3][level];
  const std::int64_t total = std::int64_t(levels.cells.size());
  std::int64_t totalSum = 0;
  for (int level = 0; level < 256; ++level) totalSum += histogram[std::size_t(level)] * level;
  // The between-class variance times total^2 is (total * lowSum - lowCount * totalSum)^2 /
  // (lowCount * highCount): compared as doubles, formed from exact integers.
  int best = -1;
  double bestScore = -1.0;
  std::int64_t lowCount = 0, lowSum = 0;
  // Stops at 254, since a threshold of 255 would leave no level above it.
  for (int t = 0; t < 255; ++t) {
    lowCount += histogram[std::size_t(t)];
    lowSum += histogram[std::size_t(t)] * t;
    const std::int64_t highCount = total - lowCount;
    // Both classes must hold cells, or the score would divide by zero. A picture of one level is
    // skipped at every t and so keeps best at -1.
    if (lowCount == 0 || highCount == 0) continue;
    const double spread = double(total * lowSum - lowCount * totalSum);
    const double score = spread * spread / (double(lowCount) * double(highCount));
    // Strictly greater, so the lowest of equal thresholds stays. With three cells of level 10 and
    // one of 200, t = 10 gives (4 * 30 - 3 * 230)^2 / (3 * 1) = 108300; each t up to 199 scores
    // the same, and 10 is kept.
    if (score > bestScore) {
      bestScore = score;
      best = t;
    }
  }
  return best;
}

double ridgeSpread(const GreyPlane& full) {
  // Every second cell each way: the ridge's evenness shows as well, in a quarter of the time.
  GreyPlane mask((full.width + 1) / 2, (full.height + 1) / 2);
  for (int x = 0; x < mask.width; ++x) {
    const std::uint8_t* in = full.cells.data() + full.index(2 * x, 0);
    std::uint8_t* out = mask.cells.data() + mask.index(x, 0);
    for (int y = 0; y < mask.height; ++y) out[y] = in[2 * y];
  }
  const ColumnPlane<std::int32_t> distance = squaredDistanceMap(mask);
  double sum = 0.0, squares = 0.0, count = 0.0;
  for (int x = 1; x + 1 < mask.width; ++x) {
    const std::int32_t* column = distance.cells.data() + distance.index(x, 0);
    // Columns lie one after another, so a step of one height reaches the same row of the
    // neighbouring column; the loop bounds keep both neighbours inside the plane.
    const std::int32_t* left = column - mask.height;
    const std::int32_t* right = column + mask.height;
    for (int y = 1; y + 1 < mask.height; ++y) {
      const std::int32_t d = column[y];
      // Equal neighbours do not disqualify a cell, so a ridge two cells wide counts in full.
      if (d == 0 || d < left[y] || d < right[y] || d < column[y - 1] || d < column[y + 1]) continue;
      const double r = std::sqrt(double(d));
      sum += r;
      squares += r * r;
      count += 1.0;
    }
  }
  if (count < 2.0) return 0.0;
  const double mean = sum / count;
  // Rounding can take the variance of an even ridge slightly below zero, hence the floor before
  // the root.
  return std::sqrt(std::max(0.0, squares / count - mean * mean)) / mean;
}

FibreMask findFibreMask(const GreyPlane& green, Polarity polarity) {
  FibreMask result;
  const GreyPlane smooth = smoothBinomial(green);
  result.threshold = otsuThreshold(smooth);
  if (result.threshold < 0) {
    result.mask = GreyPlane(green.width, green.height, 0);
    // With no threshold there is nothing to compare, so Auto settles on Dark here and the result
    // still never carries Auto.
    result.polarity = polarity == Polarity::Bright ? Polarity::Bright : Polarity::Dark;
    return result;
  }
  GreyPlane dark(green.width, green.height), bright(green.width, green.height);
  {
    const std::uint8_t* levels = smooth.cells.data();
    std::uint8_t *darkCells = dark.cells.data(), *brightCells = bright.cells.data();
    const std::uint8_t threshold = std::uint8_t(result.threshold);
    for (std::size_t i = 0; i < smooth.cells.size(); ++i) {
      darkCells[i] = levels[i] <= threshold ? 1 : 0;
      brightCells[i] = std::uint8_t(1 - darkCells[i]);
    }
  }
  result.polarity = polarity;
  if (polarity == Polarity::Auto) {
    const double darkSpread = ridgeSpread(dark), brightSpread = ridgeSpread(bright);
    std::size_t darkCells = 0;
    for (std::uint8_t cell : dark.cells) darkCells += cell;
    // Spreads of 0.2 dark and 0.4 bright give Dark, as 0.3 < 0.4. With 0.3 and 0.4 neither side
    // wins by the factor, and the cell count decides, an equal split going to Dark.
    result.polarity = darkSpread * ClearlyMoreEven < brightSpread   ? Polarity::Dark
                      : brightSpread * ClearlyMoreEven < darkSpread ? Polarity::Bright
                      : 2 * darkCells <= dark.cells.size()          ? Polarity::Dark
                                                                    : Polarity::Bright;
  }
  result.mask = result.polarity == Polarity::Dark ? std::move(dark) : std::move(bright);

  const auto fillRun = [&](const ComponentRun& run, std::uint8_t level) {
    std::fill_n(result.mask.cells.begin() + std::ptrdiff_t(result.mask.index(run.x, run.first)), run.last - run.first + 1,
                level);
  };
  // Fibres join diagonally but background does not, so a thin slanting fibre stays one piece and
  // still separates the background on its two sides.
  const Components fibres = labelComponents(result.mask, 1, true);
  for (const ComponentRun& run : fibres.runs)
    if (fibres.areas[std::size_t(run.label - 1)] < MinFibreArea) fillRun(run, 0);
  // Labelled only after the small pieces are gone, so a speck dropped inside a hole counts towards
  // that hole's area.
  const Components holes = labelComponents(result.mask, 0, false);
  for (const ComponentRun& run : holes.runs) {
    const std::size_t hole = std::size_t(run.label - 1);
    // Background that reaches the border is not enclosed by fibre within the picture, so it stays
    // however small it is.
    if (!holes.touchesBorder[hole] && holes.areas[hole] < MinHoleArea) fillRun(run, 1);
  }
  return result;
}

}  // namespace merovac
