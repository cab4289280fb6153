#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "picture_files/picture_reader.hpp"

namespace merovac::python {

// A view of an array's pixels as numpy describes one: `rows` x `columns` samples of one
// (grey) or `channels` (red, green, blue and perhaps a fourth, which is ignored) each;
// `sampleBytes` 1 or 2 (native byte order); strides in bytes, any sign, so that slices,
// transposes and broadcasts are read where they lie.
struct ArrayView {
  const std::uint8_t* data = nullptr;
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  int channels = 1;
  int sampleBytes = 1;
  std::ptrdiff_t rowStride = 0;
  std::ptrdiff_t columnStride = 0;
  std::ptrdiff_t channelStride = 0;
};

// The view's pixels in the picture buffer's layout, read once. 16-bit samples become bytes as
// a file's do (SixteenBitScale), with n = `bits` when given (8..16), else the bits the largest
// sample needs; a sample above 2^bits - 1 is an Error that says so. A view with a side above
// `largestSide` is not read: its size alone tells the chain to refuse it.
DecodedPicture arrayPicture(const ArrayView& view, std::optional<int> bits, std::int64_t largestSide);

}  // namespace merovac::python
