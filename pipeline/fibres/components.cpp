#include "fibres/components.hpp"

#include <algorithm>

namespace merovac {
namespace {

int rootOf(std::vector<int>& parent, int i) {
  while (parent[std::size_t(i)] != i) {
    parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
    i = parent[std::size_t(i)];
  }
  return i;
}

}  // namespace

Components labelComponents(const GreyPlane& mask, std::uint8_t value, bool eightConnected) {
  const int W = mask.width, H = mask.height;
  // The runs of each column, joined with the runs of the column before that touch them (a
  // diagonal step too when eight-connected), by union-find.
  Components result;
  std::vector<ComponentRun>& runs = result.runs;
  std::vector<int> parent;
  std::size_t previousBegin = 0, previousEnd = 0;
  const int reach = eightConnected ? 1 : 0;
  for (int x = 0; x < W; ++x) {
    const std::size_t begin = runs.size();
    const std::uint8_t* column = mask.cells.data() + mask.index(x, 0);
    for (int y = nextCell(column, 0, H, value, true); y < H; y = nextCell(column, y, H, value, true)) {
      const int first = y;
      y = nextCell(column, y, H, value, false);
      runs.push_back({x, first, y - 1, 0});
      parent.push_back(int(runs.size()) - 1);
    }
    std::size_t k = previousBegin;
    for (std::size_t r = begin; r < runs.size(); ++r) {
      while (k < previousEnd && runs[k].last + reach < runs[r].first) ++k;
      for (std::size_t j = k; j < previousEnd && runs[j].first - reach <= runs[r].last; ++j) {
        const int a = rootOf(parent, int(r)), b = rootOf(parent, int(j));
        if (a != b) parent[std::size_t(std::max(a, b))] = std::min(a, b);
      }
    }
    previousBegin = begin;
    previousEnd = runs.size();
  }
  // Labels in the order of each component's first run, which is its first cell column by column.
  std::vector<int> labelOfRoot(runs.size(), 0);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const int root = rootOf(parent, int(r));
    int& label = labelOfRoot[std::size_t(root)];
    if (label == 0) {
      result.areas.push_back(0);
      result.touchesBorder.push_back(false);
      label = int(result.areas.size());
    }
    ComponentRun& run = runs[r];
    run.label = label;
    result.areas[std::size_t(label - 1)] += run.last - run.first + 1;
    if (run.x == 0 || run.x == W - 1 || run.first == 0 || run.last == H - 1)
      result.touchesBorder[std::size_t(label - 1)] = true;
  }
  return result;
}

}  // namespace merovac
