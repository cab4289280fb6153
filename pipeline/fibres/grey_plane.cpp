#include "fibres/grey_plane.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace merovac {

int nextCell(const std::uint8_t* cells, int from, int end, std::uint8_t value, bool wanted) {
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

GreyPlane greenOfPicture(int width, int height, const std::uint8_t* bgr) {
  GreyPlane green(width, height);
  // Rows a block at a time, so that each column's cells are written a cache line at once.
  constexpr int Block = 32;
  for (int y0 = 0; y0 < height; y0 += Block) {
    const int rows = std::min(Block, height - y0);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* out = green.cells.data() + green.index(x, y0);
      const std::uint8_t* in = bgr + (std::size_t(y0) * std::size_t(width) + std::size_t(x)) * 3 + 1;
      for (int r = 0; r < rows; ++r) out[r] = in[std::size_t(r) * std::size_t(width) * 3];
    }
  }
  return green;
}

}  // namespace merovac
