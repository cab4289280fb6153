/*
 * Reads a BMP's two resolutions straight from its header bytes and turns them into micrometres per
 * pixel.
 */
#include "picture_files/pixel_scale.hpp"

namespace merovac {
namespace {

std::int32_t int32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::int32_t(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                      std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24);
}

}  // namespace

std::optional<PixelScale> bmpScale(std::span<const std::uint8_t> head) {
  if (head.size() < 46 || int32At(head, 14) < 40) return std::nullopt;
  const std::int32_t x = int32At(head, 38);
  const std::int32_t y = int32At(head, 42);
  if (x <= 0 || x != y || x == 2835 || x == 3780) return std::nullopt;
  // A metre is 1e6 micrometres, so x = 2000000 gives 0.5; x = 1 gives exactly MaxScaleUmPerPx,
  // still usable.
  return PixelScale{1e6 / double(x), ScaleSource::Bmp};
}

}  // namespace merovac
