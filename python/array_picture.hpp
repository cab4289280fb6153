#pragma once

#include <cstddef>
#include <cstdint>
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

// The view's pixels in the picture buffer's layout. 16-bit samples become bytes as a file's
// do with --bits (SixteenBitScale): n = `bits` (8..16), or for 0 the bits of the 99.99th
// percentile of the samples, as for a file that states no depth; a sample above 2^n - 1
// gives 255. A view with a side above `largestSide` is not read: its size alone tells the
// chain to refuse it.
DecodedPicture arrayPicture(const ArrayView& view, int bits, std::int64_t largestSide);

}  // namespace merovac::python
