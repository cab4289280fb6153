// Arbitrary bytes as a BMP file: either a picture whose buffer matches its size, or an Error.

#include <cstdlib>

#include "bmp_loader.hpp"
#include "error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const merovac::DecodedPicture picture = merovac::decodeBmp({data, size});
    if (picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height) * 3)
      std::abort();
  } catch (const merovac::Error&) {
  }
  return 0;
}
