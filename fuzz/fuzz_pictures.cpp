// Arbitrary bytes as a picture file of the command line (BMP, TIFF, PNG or JPEG by its
// content), its first two pages, read under the chain's limit and the loader's own: either a
// picture whose buffer matches its size, or an Error.

#include <cstdlib>

#include "platform/error.hpp"
#include "picture_files/picture_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const int page : {1, 2})
    for (const std::int64_t limit : {std::int64_t(1600), merovac::MaxPictureSide}) {
      merovac::DecodedPicture picture;
      merovac::PictureFileFacts facts;
      try {
        const merovac::PictureSize declared = merovac::decodePictureBytes({data, size}, page, limit, picture, facts);
        if (picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height) * 3) std::abort();
        const bool decoded = !picture.pixels.empty();
        if (decoded && (declared.width != picture.width || declared.height != picture.height)) std::abort();
        if (facts.scale.scale && !merovac::isUsableScale(facts.scale.scale->micrometresPerPixel)) std::abort();
      } catch (const merovac::Error&) {
      }
    }
  return 0;
}
