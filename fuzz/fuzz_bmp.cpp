// Arbitrary bytes as a BMP file, decoded whole and read as far as needed, as a picture file
// is read: either a picture whose buffer matches its size, or an Error; the bounded read
// gives the whole file's picture or error, except that it only sizes pictures beyond its
// limit and refuses an RLE stream longer than any picture of its size needs.

#include <cstdlib>
#include <optional>

#include "picture_files/bmp_loader.hpp"
#include "platform/error.hpp"

namespace {

using merovac::DecodedPicture;

bool consistent(const DecodedPicture& picture) {
  return picture.pixels.size() == std::size_t(picture.width) * std::size_t(picture.height) * 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<DecodedPicture> whole;
  std::string wholeError;
  try {
    whole = merovac::decodeBmp({data, size});
    if (!consistent(*whole)) std::abort();
  } catch (const merovac::Error& e) {
    wholeError = e.what();
  }

  for (const std::int64_t limit : {std::int64_t(1600), merovac::MaxPictureSide}) {
    merovac::MemoryByteSource source({data, size});
    merovac::ByteBuffer bytes;
    DecodedPicture picture;
    try {
      const merovac::PictureSize declared = merovac::readBmp(source, limit, bytes, picture);
      if (!consistent(picture)) std::abort();
      const bool decoded = !picture.pixels.empty() || size == 0;
      if (decoded && (!whole || picture.pixels != whole->pixels)) std::abort();
      if (!decoded && declared.width <= limit && declared.height <= limit && whole) std::abort();
    } catch (const merovac::Error& e) {
      const bool streamTooLong = std::string(e.what()) == "Damaged BMP file: RLE data truncated";
      if (whole && !streamTooLong) std::abort();
      if (!whole && !streamTooLong && wholeError != e.what() &&
          wholeError != "BMP picture too large")
        std::abort();
    }
  }
  return 0;
}
