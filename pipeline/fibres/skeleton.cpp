#include "fibres/skeleton.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace merovac {
namespace {

// The 8-neighbours in ring order: E, NE, N, NW, W, SW, S, SE (rows grow downward).
constexpr std::array<int, 8> RingX{1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> RingY{0, -1, -1, -1, 0, 1, 1, 1};

std::array<int, 8> ring(const GreyPlane& plane, int x, int y) {
  std::array<int, 8> r{};
  for (std::size_t k = 0; k < 8; ++k) {
    const int nx = x + RingX[k], ny = y + RingY[k];
    r[k] = plane.inside(nx, ny) && plane(nx, ny) ? 1 : 0;
  }
  return r;
}

// Zhang and Suen's test in their own order P2..P9 = N, NE, E, SE, S, SW, W, NW.
bool zhangSuenRemoves(const std::array<int, 8>& r, bool firstPass) {
  const std::array<int, 8> p{r[2], r[1], r[0], r[7], r[6], r[5], r[4], r[3]};
  int neighbours = 0, transitions = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    neighbours += p[k];
    transitions += p[k] == 0 && p[(k + 1) % 8] == 1 ? 1 : 0;
  }
  if (neighbours < 2 || neighbours > 6 || transitions != 1) return false;
  const int n = p[0], e = p[2], s = p[4], w = p[6];
  return firstPass ? (n * e * s == 0 && e * s * w == 0) : (n * e * w == 0 && n * s * w == 0);
}

// Yokoi's 8-connectivity number: how many 8-connected pieces the cell's removal leaves around it.
int connectivity8(const std::array<int, 8>& r) {
  int number = 0;
  for (std::size_t k = 0; k < 8; k += 2) {
    const int a = 1 - r[k], b = 1 - r[(k + 1) % 8], c = 1 - r[(k + 2) % 8];
    number += a - a * b * c;
  }
  return number;
}

}  // namespace

int skeletonNeighbours(const GreyPlane& skeleton, int x, int y) {
  // Inside the border the ring's cells are read straight from the three columns.
  if (x > 0 && y > 0 && x + 1 < skeleton.width && y + 1 < skeleton.height) {
    const std::uint8_t* c = skeleton.cells.data() + skeleton.index(x, y);
    const std::ptrdiff_t h = skeleton.height;
    return int(c[-h - 1] != 0) + int(c[-h] != 0) + int(c[-h + 1] != 0) + int(c[-1] != 0) + int(c[1] != 0) +
           int(c[h - 1] != 0) + int(c[h] != 0) + int(c[h + 1] != 0);
  }
  const std::array<int, 8> r = ring(skeleton, x, y);
  int count = 0;
  for (int v : r) count += v;
  return count;
}

namespace {

// The ring as a byte, bit k for ring cell k.
std::array<int, 8> ringOfCode(int code) {
  std::array<int, 8> r{};
  for (std::size_t k = 0; k < 8; ++k) r[k] = (code >> k) & 1;
  return r;
}

// Each test once for every ring: removed by the first sub-pass, by the second, as a corner.
struct RingTables {
  std::array<std::uint8_t, 256> first{}, second{}, corner{};
  RingTables() {
    for (int code = 0; code < 256; ++code) {
      const std::array<int, 8> r = ringOfCode(code);
      int neighbours = 0;
      for (int v : r) neighbours += v;
      first[std::size_t(code)] = zhangSuenRemoves(r, true);
      second[std::size_t(code)] = zhangSuenRemoves(r, false);
      corner[std::size_t(code)] = neighbours >= 2 && connectivity8(r) == 1;
    }
  }
};

}  // namespace

GreyPlane thinToSkeleton(const GreyPlane& mask) {
  static const RingTables tables;
  // The mask with a border of background cells around it, so that no ring leaves it.
  const int W = mask.width, H = mask.height;
  const std::ptrdiff_t stride = H + 2;
  const auto at = [stride](int x, int y) { return std::ptrdiff_t(x + 1) * stride + (y + 1); };
  const std::size_t size = std::size_t(W + 2) * std::size_t(stride);
  const std::ptrdiff_t firstCell = at(0, 0), lastCell = at(W - 1, H - 1);
  // Per cell in 16 bits: its ring (bit k for ring cell k), whether it is set, and the sub-pass
  // that last changed its ring; kept up to date as cells go, so that a cell's test and its
  // neighbours' reads are one load each.
  constexpr std::uint16_t SetBit = 1 << 8;
  constexpr int StampShift = 9;
  std::vector<std::uint16_t> cells(size, 0);
  // A byte per cell: first the mask, then the cells to look at (flags in loops GCC vectorises,
  // then listed eight at a time).
  std::vector<std::uint8_t> flags(size, 0);
  for (int x = 0; x < W; ++x) std::copy_n(mask.cells.data() + mask.index(x, 0), H, flags.begin() + at(x, 0));
  {
    const std::uint8_t* c = flags.data();
    std::uint16_t* out = cells.data();
    for (std::ptrdiff_t i = firstCell; i <= lastCell; ++i) {
      const std::uint8_t ring = std::uint8_t(c[i + stride] | c[i + stride - 1] << 1 | c[i - 1] << 2 |
                                             c[i - stride - 1] << 3 | c[i - stride] << 4 | c[i - stride + 1] << 5 |
                                             c[i + 1] << 6 | c[i + stride + 1] << 7);
      out[i] = std::uint16_t(ring | c[i] << 8);
    }
  }
  const auto listFlagged = [&](std::vector<std::ptrdiff_t>& list) {
    forEachSetCell(flags.data(), int(firstCell), int(lastCell) + 1, [&](int i) { list.push_back(i); });
  };
  const std::array<std::ptrdiff_t, 8> offsets{stride, stride - 1, -1, -stride - 1, -stride, -stride + 1, 1, stride + 1};
  // Ring cell k of cell i is i + offsets[k], in whose ring i is cell k + 4.
  const auto ringBit = [](std::size_t k) { return std::uint16_t(1u << ((k + 4) % 8)); };

  // Only a cell with a background neighbour can go, and its ring changes only when a neighbour
  // goes: each sub-pass looks at the cells whose ring changed in the two sub-passes before
  // (once with either test), which gives what looking at every cell gives. The sub-passes are
  // counted in 7 bits, up to StampLimit: then the latest becomes 1 and the others 0, which
  // no later sub-pass takes for its own or the one before.
  constexpr int StampLimit = 120;
  // The lists only grow, and hold what their counts say: nothing written twice.
  std::vector<std::ptrdiff_t> candidates, removed, next;
  std::size_t candidateCount = 0;
  const auto reserve = [](std::vector<std::ptrdiff_t>& list, std::size_t count) {
    if (list.size() < count) list.resize(std::max(count, 2 * list.size()));
  };
  for (std::ptrdiff_t i = firstCell; i <= lastCell; ++i) {
    const std::uint16_t cell = cells[std::size_t(i)];
    flags[std::size_t(i)] = std::uint8_t((cell & SetBit) != 0 && std::uint8_t(cell) != 255);
  }
  listFlagged(candidates);
  candidateCount = candidates.size();
  int subPass = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::array<std::uint8_t, 256>* removes : {&tables.first, &tables.second}) {
      if (subPass == StampLimit) {
        for (std::uint16_t& cell : cells)
          cell = std::uint16_t((cell & (SetBit | 0xFF)) | ((cell >> StampShift) == subPass ? 1 << StampShift : 0));
        subPass = 1;
      }
      ++subPass;
      const std::uint16_t stamp = std::uint16_t(subPass << StampShift);
      // Lists grown without a branch per cell: each cell written, then counted or not.
      reserve(removed, candidateCount);
      std::size_t removedCount = 0;
      for (std::size_t c = 0; c < candidateCount; ++c) {
        const std::ptrdiff_t i = candidates[c];
        removed[removedCount] = i;
        removedCount += (*removes)[std::uint8_t(cells[std::size_t(i)])];
      }
      for (std::size_t r = 0; r < removedCount; ++r) cells[std::size_t(removed[r])] &= std::uint16_t(~SetBit);
      changed = changed || removedCount > 0;
      // The removed cells' neighbours, their rings changed, once each; then the cells looked at
      // once since their ring changed.
      reserve(next, 8 * removedCount + candidateCount);
      std::size_t nextCount = 0;
      for (std::size_t r = 0; r < removedCount; ++r) {
        const std::ptrdiff_t i = removed[r];
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
          std::uint16_t& n = cells[std::size_t(i + offsets[k])];
          next[nextCount] = i + offsets[k];
          nextCount += std::size_t((n & SetBit) != 0) & std::size_t((n & ~0x1FF) != stamp);
          n = std::uint16_t((n & ~ringBit(k) & 0x1FF) | stamp);
        }
      }
      const std::uint16_t previous = std::uint16_t((subPass - 1) << StampShift);
      for (std::size_t c = 0; c < candidateCount; ++c) {
        const std::ptrdiff_t i = candidates[c];
        const std::uint16_t cell = cells[std::size_t(i)];
        next[nextCount] = i;
        nextCount += std::size_t((cell & SetBit) != 0) & std::size_t((cell & ~0x1FF) == previous);
      }
      candidates.swap(next);
      candidateCount = nextCount;
    }
  }
  // Staircase corners, one at a time column by column so that a line never breaks.
  for (std::ptrdiff_t i = firstCell; i <= lastCell; ++i) flags[std::size_t(i)] = std::uint8_t(cells[std::size_t(i)] >> 8 & 1);
  std::vector<std::ptrdiff_t> remaining;
  listFlagged(remaining);
  for (const std::ptrdiff_t i : remaining)
    if (tables.corner[std::uint8_t(cells[std::size_t(i)])]) {
      cells[std::size_t(i)] &= std::uint16_t(~SetBit);
      for (std::size_t k = 0; k < 8; ++k) cells[std::size_t(i + offsets[k])] &= std::uint16_t(~ringBit(k));
    }
  GreyPlane skeleton(W, H);
  for (int x = 0; x < W; ++x) {
    const std::uint16_t* in = cells.data() + at(x, 0);
    std::uint8_t* out = skeleton.cells.data() + skeleton.index(x, 0);
    for (int y = 0; y < H; ++y) out[y] = std::uint8_t(in[y] >> 8 & 1);
  }
  return skeleton;
}

namespace {

// Walks the skeleton from node `start` through its neighbour `first` until the next node.
SkeletonPath trace(const GreyPlane& skeleton, const GreyPlane& node, GreyPlane& visited, Pixel start, Pixel first) {
  SkeletonPath path;
  path.pixels = {start, first};
  Pixel previous = start, current = first;
  while (!node(current.x, current.y)) {
    visited(current.x, current.y) = 1;
    std::optional<Pixel> next, nextNode;
    // Of the ring's cells, the 4-neighbours first: a diagonal step never skips a cell.
    for (std::size_t pass = 0; pass < 2 && !next && !nextNode; ++pass)
      for (std::size_t k = pass; k < 8; k += 2) {
        const Pixel q{current.x + RingX[k], current.y + RingY[k]};
        if (!skeleton.inside(q.x, q.y) || !skeleton(q.x, q.y) || q == previous) continue;
        if (node(q.x, q.y)) {
          if (!(q == start && path.pixels.size() <= 2)) nextNode = q;
        } else if (!visited(q.x, q.y) && !next) {
          next = q;
        }
      }
    if (nextNode) next = nextNode;
    if (!next) break;
    path.pixels.push_back(*next);
    previous = current;
    current = *next;
  }
  return path;
}

// `cells`: the skeleton's cells, column by column. `node` and `visited`: planes of the
// skeleton's size that are 0, and are left so.
std::vector<SkeletonPath> allPaths(const GreyPlane& skeleton, const std::vector<Pixel>& cells, GreyPlane& node,
                                   GreyPlane& visited) {
  // The nodes: ends (one neighbour) and junctions (three or more); a closed loop gets one.
  for (const Pixel& p : cells)
    if (skeletonNeighbours(skeleton, p.x, p.y) != 2) node(p.x, p.y) = 1;
  std::vector<SkeletonPath> paths;
  const auto walkFrom = [&](int x, int y) {
    for (std::size_t k = 0; k < 8; ++k) {
      const Pixel q{x + RingX[k], y + RingY[k]};
      if (!skeleton.inside(q.x, q.y) || !skeleton(q.x, q.y) || visited(q.x, q.y)) continue;
      // Two nodes side by side are one junction: no path between them.
      if (node(q.x, q.y)) continue;
      SkeletonPath path = trace(skeleton, node, visited, {x, y}, q);
      const auto isJunction = [&](const Pixel& p) { return skeletonNeighbours(skeleton, p.x, p.y) >= 3; };
      path.startsAtJunction = isJunction(path.pixels.front());
      path.endsAtJunction = isJunction(path.pixels.back());
      paths.push_back(std::move(path));
    }
  };
  for (const Pixel& p : cells)
    if (node(p.x, p.y)) walkFrom(p.x, p.y);
  // Closed loops: their first cell becomes their node.
  for (const Pixel& p : cells)
    if (!node(p.x, p.y) && !visited(p.x, p.y)) {
      node(p.x, p.y) = 1;
      walkFrom(p.x, p.y);
    }
  for (const Pixel& p : cells) node(p.x, p.y) = visited(p.x, p.y) = 0;
  return paths;
}

}  // namespace

std::vector<SkeletonPath> skeletonPaths(GreyPlane skeleton, const ColumnPlane<std::int32_t>& squaredDistance) {
  // The skeleton's cells, found once: its few cells are all that the rounds look at.
  std::vector<Pixel> cells;
  for (int x = 0; x < skeleton.width; ++x) {
    const std::uint8_t* column = skeleton.cells.data() + skeleton.index(x, 0);
    for (int y = nextCell(column, 0, skeleton.height, 0, false); y < skeleton.height;
         y = nextCell(column, y + 1, skeleton.height, 0, false))
      cells.push_back({x, y});
  }
  GreyPlane node(skeleton.width, skeleton.height, 0), visited(skeleton.width, skeleton.height, 0);
  for (int round = 0; round < 4; ++round) {
    std::vector<SkeletonPath> paths = allPaths(skeleton, cells, node, visited);
    bool pruned = false;
    for (const SkeletonPath& path : paths) {
      if (path.startsAtJunction == path.endsAtJunction) continue;
      const Pixel junction = path.startsAtJunction ? path.pixels.front() : path.pixels.back();
      const double radius = std::sqrt(double(squaredDistance(junction.x, junction.y)));
      // A bump of the mask's edge reaches the junction from no further than about its radius.
      if (double(path.pixels.size()) > 1.5 * radius + 3.0) continue;
      for (const Pixel& p : path.pixels)
        if (!(p == junction)) skeleton(p.x, p.y) = 0;
      pruned = true;
    }
    if (!pruned) return paths;
    std::erase_if(cells, [&](const Pixel& p) { return !skeleton(p.x, p.y); });
  }
  return allPaths(skeleton, cells, node, visited);
}

}  // namespace merovac
