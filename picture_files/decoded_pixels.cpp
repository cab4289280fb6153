/*
 * Steps shared by the format readers: checking and sizing a picture, narrowing 16-bit samples to
 * bytes, turning pixels and wording a page error. A picture must be sized before its samples are
 * narrowed, because bytesFromSixteenBits stores by index and never resizes.
 */
#include "picture_files/decoders.hpp"

#include <algorithm>
#include <cstring>

#include "platform/error.hpp"

namespace merovac {

void sizePicture(const char* format, std::int64_t width, std::int64_t height, DecodedPicture& picture) {
  if (width <= 0 || height <= 0) throw Error(std::string("Damaged ") + format + " file: no pixels");
  // The sides are tested first, so the product is formed only for sides within the limit.
  if (width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels)
    throw Error(std::string(format) + " picture too large");
  picture.width = int(width);
  picture.height = int(height);
  picture.pixels.assign(std::size_t(width) * std::size_t(height) * 3, 0);
}

SixteenBitScale::SixteenBitScale(std::uint16_t largest) {
  // A largest sample of 4095 gives 12 bits and a top of 4095; 200 stays at 8 bits, and a top of
  // 255 leaves samples unchanged.
  int bits = 8;
  while (bits < 16 && largest >> bits != 0) ++bits;
  top_ = (std::uint64_t(1) << bits) - 1;
}

void bytesFromSixteenBits(const std::vector<std::uint16_t>& samples, DecodedPicture& picture) {
  const SixteenBitScale scale(samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()));
  for (std::size_t i = 0; i < samples.size(); ++i) picture.pixels[i] = scale(samples[i]);
}

Error noPage(const std::string& page, const std::string& file, int pages) {
  return Error("no page " + page + " in " + (file.empty() ? std::string("the file") : file) + " (it has " +
               std::to_string(pages) + ")");
}

// The two pictures must be different objects, since shown is overwritten while stored is still
// being read.
void orientPixels(const DecodedPicture& stored, int orientation, DecodedPicture& shown) {
  const int w = stored.width;
  const int h = stored.height;
  const bool turned = orientation >= 5;
  shown.width = turned ? h : w;
  shown.height = turned ? w : h;
  shown.pixels.resize(stored.pixels.size());
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      // The stored pixel that shows at (x, y).
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        // For a stored 3 x 2 picture, shown as 2 x 3, the top left pixel (0, 0) comes from stored
        // (0, 1), the bottom left.
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(&shown.pixels[(std::size_t(y) * std::size_t(shown.width) + std::size_t(x)) * 3],
                  &stored.pixels[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 3], 3);
    }
}

// Steps by whole pixels, so the buffer's length must be a multiple of three.
void greyFromGreen(DecodedPicture& picture) {
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
    picture.pixels[i] = picture.pixels[i + 2] = picture.pixels[i + 1];
}

}  // namespace merovac
