/*
 * Copies a strided view of array samples into a packed picture of three bytes per pixel, blue
 * first. The size is settled first, so an oversized or empty view comes back with its dimensions
 * and no pixels. Byte samples then cross in one walk; 16-bit ones take two, the first finding the
 * largest sample for the scale and the second converting.
 */
#include "python/array_picture.hpp"

#include <algorithm>
#include <climits>

#include "picture_files/decoders.hpp"
#include "platform/error.hpp"

namespace merovac::python {
namespace {

// Walks the view's pixels row by row, handing each pixel's red, green and blue sample.
template <typename Sample, typename Take>
void forEachPixel(const ArrayView& view, const Take& take) {
  const auto sample = [](const std::uint8_t* at) {
    Sample value;
    // Copied bytewise, since strides can put a 16-bit sample at an odd address, where a direct
    // read is undefined.
    std::copy_n(at, sizeof value, reinterpret_cast<std::uint8_t*>(&value));
    return value;
  };
  const bool grey = view.channels == 1;
  for (std::int64_t y = 0; y < view.rows; ++y) {
    const std::uint8_t* row = view.data + y * view.rowStride;
    for (std::int64_t x = 0; x < view.columns; ++x) {
      const std::uint8_t* pixel = row + x * view.columnStride;
      const Sample red = sample(pixel);
      if (grey)
        take(red, red, red);
      else
        take(red, sample(pixel + view.channelStride), sample(pixel + 2 * view.channelStride));
    }
  }
}

}  // namespace

DecodedPicture arrayPicture(const ArrayView& view, std::optional<int> bits, std::int64_t largestSide) {
  DecodedPicture picture;
  // Capped before narrowing: a side of 2^32 + 5 would otherwise become 5.
  picture.width = int(std::min<std::int64_t>(view.columns, INT_MAX));
  picture.height = int(std::min<std::int64_t>(view.rows, INT_MAX));
  if (view.rows > largestSide || view.columns > largestSide || view.rows == 0 || view.columns == 0)
    return picture;
  picture.pixels.resize(std::size_t(view.rows) * std::size_t(view.columns) * 3);
  std::uint8_t* out = picture.pixels.data();
  const auto put = [&out](std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    out[0] = blue;
    out[1] = green;
    out[2] = red;
    out += 3;
  };
  if (view.sampleBytes == 1) {
    forEachPixel<std::uint8_t>(view, put);
    return picture;
  }
  std::uint16_t largest = 0;
  forEachPixel<std::uint16_t>(view, [&largest](std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    largest = std::max({largest, r, g, b});
  });
  if (bits) {
    // With bits = 12 this is 4095, so a sample of 5000 is refused; 16 gives 65535, which still
    // fits `largest`.
    const unsigned top = (1u << *bits) - 1;
    if (largest > top)
      throw Error("a sample is " + std::to_string(largest) + ", above the " + std::to_string(top) +
                  " of bits=" + std::to_string(*bits));
    // The given depth overrides the sample found, so a dark picture is not scaled by its own
    // maximum.
    largest = std::uint16_t(top);
  }
  const SixteenBitScale scale(largest);
  forEachPixel<std::uint16_t>(view, [&](std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    put(scale(r), scale(g), scale(b));
  });
  return picture;
}

}  // namespace merovac::python
