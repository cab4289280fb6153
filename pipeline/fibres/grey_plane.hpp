#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace merovac {

// A picture of one channel or a mask, stored column by column with no padding: cell (x, y)
// (x the column from the left, y the row from the top) is element x * height + y.
template <typename Cell>
struct ColumnPlane {
  int width = 0;
  int height = 0;
  std::vector<Cell> cells;

  ColumnPlane() = default;
  ColumnPlane(int w, int h, Cell value = Cell{})
      : width(w), height(h), cells(std::size_t(w) * std::size_t(h), value) {}
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::size_t index(int x, int y) const { return std::size_t(x) * std::size_t(height) + std::size_t(y); }
  Cell& operator()(int x, int y) { return cells[index(x, y)]; }
  Cell operator()(int x, int y) const { return cells[index(x, y)]; }
};

using GreyPlane = ColumnPlane<std::uint8_t>;

// The first of cells[from], cells[from + 1], ... before cells[end] that is `value` (wanted
// true) or is not (false); `end` if none. Eight cells at a time.
inline int nextCell(const std::uint8_t* cells, int from, int end, std::uint8_t value, bool wanted) {
  int i = from;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    for (; i + 8 <= end; i += 8) {
      // The bytes xor'ed with the value: 0 where the cell is the value.
      std::uint64_t differ;
      std::memcpy(&differ, cells + i, 8);
      differ ^= ones * value;
      // The lowest byte flagged by the zero-byte test is a zero byte (those above it may not be).
      const std::uint64_t found = wanted ? (differ - ones) & ~differ & highs : differ;
      if (found) return i + std::countr_zero(found) / 8;
    }
  }
  while (i < end && (cells[i] == value) != wanted) ++i;
  return i;
}

// Calls visit(i) for each i in from..end-1 whose cells[i] is not 0, in order; eight cells at
// a time, for cells that are 0 or 1.
template <typename Visit>
void forEachSetCell(const std::uint8_t* cells, int from, int end, Visit visit) {
  int i = from;
  if constexpr (std::endian::native == std::endian::little)
    for (; i + 8 <= end; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, cells + i, 8);
      for (; word != 0; word &= word - 1) visit(i + std::countr_zero(word) / 8);
    }
  for (; i < end; ++i)
    if (cells[i]) visit(i);
}

// The green bytes of a picture buffer (blue, green, red; rows of 3 * width bytes, top first).
GreyPlane greenOfPicture(int width, int height, const std::uint8_t* bgr);

}  // namespace merovac
