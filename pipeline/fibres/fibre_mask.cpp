#include "fibres/fibre_mask.hpp"

#include <algorithm>
#include <array>

#include "fibres/components.hpp"

namespace merovac {

const char* polarityName(Polarity polarity) {
  switch (polarity) {
    case Polarity::Auto: return "auto";
    case Polarity::Dark: return "dark";
    case Polarity::Bright: return "bright";
  }
  return "";
}

GreyPlane smoothBinomial(const GreyPlane& levels) {
  const int W = levels.width, H = levels.height;
  const auto column = [&](const auto& plane, int x) { return plane.cells.data() + plane.index(std::clamp(x, 0, W - 1), 0); };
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
    const auto put = [&](int y, int sum) { out[y] = std::uint8_t((sum + 128) / 256); };
    for (int y = 0; y < std::min(2, H); ++y) put(y, row(y - 2) + 4 * row(y - 1) + 6 * row(y) + 4 * row(y + 1) + row(y + 2));
    for (int y = 2; y < H - 2; ++y) put(y, in[y - 2] + 4 * in[y - 1] + 6 * in[y] + 4 * in[y + 1] + in[y + 2]);
    for (int y = std::max(2, H - 2); y < H; ++y)
      put(y, row(y - 2) + 4 * row(y - 1) + 6 * row(y) + 4 * row(y + 1) + row(y + 2));
  }
  return smooth;
}

int otsuThreshold(const GreyPlane& levels) {
  std::array<std::int64_t, 256> histogram{};
  for (std::uint8_t level : levels.cells) ++histogram[level];
  const std::int64_t total = std::int64_t(levels.cells.size());
  std::int64_t totalSum = 0;
  for (int level = 0; level < 256; ++level) totalSum += histogram[std::size_t(level)] * level;
  // The between-class variance times total^2 is (total * lowSum - lowCount * totalSum)^2 /
  // (lowCount * highCount): compared as doubles, formed from exact integers.
  int best = -1;
  double bestScore = -1.0;
  std::int64_t lowCount = 0, lowSum = 0;
  for (int t = 0; t < 255; ++t) {
    lowCount += histogram[std::size_t(t)];
    lowSum += histogram[std::size_t(t)] * t;
    const std::int64_t highCount = total - lowCount;
    if (lowCount == 0 || highCount == 0) continue;
    const double spread = double(total * lowSum - lowCount * totalSum);
    const double score = spread * spread / (double(lowCount) * double(highCount));
    if (score > bestScore) {
      bestScore = score;
      best = t;
    }
  }
  return best;
}

FibreMask findFibreMask(const GreyPlane& green, Polarity polarity) {
  FibreMask result;
  const GreyPlane smooth = smoothBinomial(green);
  result.threshold = otsuThreshold(smooth);
  result.mask = GreyPlane(green.width, green.height, 0);
  if (result.threshold < 0) {
    result.polarity = polarity == Polarity::Bright ? Polarity::Bright : Polarity::Dark;
    return result;
  }
  std::size_t dark = 0;
  for (std::uint8_t level : smooth.cells) dark += level <= result.threshold ? 1 : 0;
  result.polarity = polarity != Polarity::Auto ? polarity
                    : 2 * dark <= smooth.cells.size() ? Polarity::Dark
                                                      : Polarity::Bright;
  const bool darkFibres = result.polarity == Polarity::Dark;
  for (std::size_t i = 0; i < smooth.cells.size(); ++i)
    result.mask.cells[i] = (smooth.cells[i] <= result.threshold) == darkFibres ? 1 : 0;

  const Components fibres = labelComponents(result.mask, 1, true);
  for (std::size_t i = 0; i < result.mask.cells.size(); ++i) {
    const int label = fibres.labels.cells[i];
    if (label > 0 && fibres.areas[std::size_t(label - 1)] < MinFibreArea) result.mask.cells[i] = 0;
  }
  const Components holes = labelComponents(result.mask, 0, false);
  for (std::size_t i = 0; i < result.mask.cells.size(); ++i) {
    const int label = holes.labels.cells[i];
    if (label > 0 && !holes.touchesBorder[std::size_t(label - 1)] && holes.areas[std::size_t(label - 1)] < MinHoleArea)
      result.mask.cells[i] = 1;
  }
  return result;
}

}  // namespace merovac
