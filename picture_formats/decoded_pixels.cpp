/*
 * Prepares a decoder's output: one function checks a picture's declared size before allocating its
 * zeroed pixel buffer, the other copies each pixel's green byte into its blue and red.
 */
#include "picture_formats/decoders.hpp"
#include "platform/error.hpp"

namespace merovac::formats {

void sizePicture(const char* format, std::int64_t width, std::int64_t height, DecodedPicture& picture) {
  if (width <= 0 || height <= 0) throw Error(std::string("Damaged ") + format + " file: no pixels");
  // The sides are tested before the product, so width * height stays far inside 64 bits.
  if (width > MaxBmpSide || height > MaxBmpSide || width * height > MaxBmpPixels)
    throw Error(std::string(format) + " picture too large");
  picture.width = int(width);
  picture.height = int(height);
  picture.pixels.assign(std::size_t(width) * std::size_t(height) * 3, 0);
}

void greyFromGreen(DecodedPicture& picture) {
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
    picture.pixels[i] = picture.pixels[i + 2] = picture.pixels[i + 1];
}

}  // namespace merovac::formats
