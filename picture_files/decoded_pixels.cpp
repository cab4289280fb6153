#include "picture_files/decoders.hpp"

#include <algorithm>
#include <cstring>

#include "platform/error.hpp"

namespace merovac {

void sizePicture(const char* format, std::int64_t width, std::int64_t height, DecodedPicture& picture) {
  if (width <= 0 || height <= 0) throw Error(std::string("Damaged ") + format + " file: no pixels");
  if (width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels)
    throw Error(std::string(format) + " picture too large");
  picture.width = int(width);
  picture.height = int(height);
  picture.pixels.assign(std::size_t(width) * std::size_t(height) * 3, 0);
}

std::uint16_t SampleHistogram::percentile9999() const {
  // The rank in whole numbers: ceil(total * 0.9999).
  const std::uint64_t rank = (total_ * 9999 + 9999) / 10000;
  std::uint64_t seen = 0;
  for (std::size_t v = 0; v < counts_.size(); ++v) {
    seen += counts_[v];
    if (seen >= rank && seen > 0) return std::uint16_t(v);
  }
  return 0;
}

int bitsOf(std::uint64_t largest) {
  int bits = 0;
  while (bits < 64 && largest >> bits != 0) ++bits;
  return bits;
}

int sixteenBitDepth(int optionBits, std::optional<int> statedBits, const SampleHistogram& values) {
  if (optionBits != 0) return optionBits;
  if (statedBits && *statedBits >= 1 && *statedBits < 16) return std::max(*statedBits, 8);
  return std::max(bitsOf(values.percentile9999()), 8);
}

Error noPage(const std::string& page, const std::string& file, int pages) {
  return Error("no page " + page + " in " + (file.empty() ? std::string("the file") : file) + " (it has " +
               std::to_string(pages) + ")");
}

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
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(&shown.pixels[(std::size_t(y) * std::size_t(shown.width) + std::size_t(x)) * 3],
                  &stored.pixels[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 3], 3);
    }
}

void greyFromGreen(DecodedPicture& picture) {
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
    picture.pixels[i] = picture.pixels[i + 2] = picture.pixels[i + 1];
}

}  // namespace merovac
