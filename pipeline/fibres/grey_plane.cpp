#include "fibres/grey_plane.hpp"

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
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) green(x, y) = bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + 1];
  return green;
}

}  // namespace merovac
