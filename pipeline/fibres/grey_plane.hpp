#pragma once

#include <cstdint>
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
int nextCell(const std::uint8_t* cells, int from, int end, std::uint8_t value, bool wanted);

// The green bytes of a picture buffer (blue, green, red; rows of 3 * width bytes, top first).
GreyPlane greenOfPicture(int width, int height, const std::uint8_t* bgr);

}  // namespace merovac
