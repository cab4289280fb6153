// TIFF pictures through libtiff: the pixels of one page, and the scale its tags give.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "picture_files/decoders.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

// The most one buffer of a page may take, libtiff's or the reader's: far above any strip or
// tile of a picture the loader decodes, far below what a hostile header could ask for.
constexpr tmsize_t maxTiffAllocation = tmsize_t(256) << 20;

// The widest and tallest tile a page may have: its side rounded up to 16 (tiles come in
// multiples of 16), or 4096 where that is more, as some writers use large tiles for small
// pages.
constexpr std::uint64_t largestUsualTileSide = 4096;

// A file's bytes in memory as libtiff reads a file.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  toff_t at = 0;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t left = file->at < file->bytes.size() ? file->bytes.size() - file->at : 0;
  const toff_t count = std::min<toff_t>(toff_t(size), left);
  if (count > 0) std::memcpy(buffer, file->bytes.data() + file->at, count);
  file->at += count;
  return tmsize_t(count);
}
tmsize_t memoryWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
  file->at = base + offset;
  return file->at;
}
int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }

// libtiff's first error of a file, which becomes the user's message.
int keepError(TIFF*, void* userData, const char*, const char* format, va_list arguments) {
  auto* message = static_cast<std::string*>(userData);
  if (message->empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    *message = text;
  }
  return 1;
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// An open TIFF whose errors are kept instead of printed.
class OpenTiff {
 public:
  explicit OpenTiff(const PictureInput& input) : memory_{input.memory} {
    // Errors of calls that know no file go nowhere either.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
      TIFFSetErrorHandler(nullptr);
      TIFFSetWarningHandler(nullptr);
    });
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxTiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &message_);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    // "m": read, never map the file, which a shrinking file would turn into a crash.
    if (input.path.empty())
      tiff_.reset(TIFFClientOpenExt("memory", "rm", &memory_, memoryRead, memoryWrite, memorySeek,
                                    memoryClose, memorySize, nullptr, nullptr, options.get()));
    else
#ifdef _WIN32
      // The ANSI call would miss a name outside the code page (Czech letters, say).
      tiff_.reset(TIFFOpenWExt(pathFromUtf8(input.path).c_str(), "rm", options.get()));
#else
      tiff_.reset(TIFFOpenExt(input.path.c_str(), "rm", options.get()));
#endif
    if (!tiff_) fail();
  }
  TIFF* get() const { return tiff_.get(); }
  [[noreturn]] void fail() const {
    throw Error("Damaged TIFF file: " + (message_.empty() ? std::string("unreadable") : message_));
  }

 private:
  MemoryFile memory_;
  std::string message_;
  std::unique_ptr<TIFF, Closer> tiff_;
};

template <typename T>
T tagOr(TIFF* tiff, ttag_t tag, T otherwise) {
  T value{};
  return TIFFGetField(tiff, tag, &value) == 1 ? value : otherwise;
}

StatedScale scaleOfPage(TIFF* tiff) {
  const char* description = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) != 1) description = nullptr;
  return tiffScale(description ? std::string_view(description) : std::string_view(),
                   tagOr<float>(tiff, TIFFTAG_XRESOLUTION, 0.0f),
                   tagOr<float>(tiff, TIFFTAG_YRESOLUTION, 0.0f),
                   tagOr<std::uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH));
}

// Pictures of any other kind of 8 bits or fewer, through libtiff's own conversion to RGBA.
void readAsRgba(const OpenTiff& tiff, int width, int height, DecodedPicture& picture) {
  std::vector<std::uint32_t> raster(std::size_t(width) * std::size_t(height));
  if (TIFFReadRGBAImageOriented(tiff.get(), std::uint32_t(width), std::uint32_t(height), raster.data(),
                                ORIENTATION_TOPLEFT, 0) != 1)
    tiff.fail();
  for (std::size_t i = 0; i < raster.size(); ++i) {
    picture.pixels[i * 3 + 0] = std::uint8_t(TIFFGetB(raster[i]));
    picture.pixels[i * 3 + 1] = std::uint8_t(TIFFGetG(raster[i]));
    picture.pixels[i * 3 + 2] = std::uint8_t(TIFFGetR(raster[i]));
  }
}

// The layout of one page's samples, with what each becomes.
struct Samples {
  int width = 0;
  int height = 0;
  int bytes = 1;          // per sample: 1 or 2
  int perPixel = 1;       // in the file
  int used = 1;           // the first ones read: 1 (grey, palette) or 3 (red, green, blue)
  bool separate = false;  // one plane per sample
};

// Where sample `s` of a pixel goes among its blue, green and red bytes.
int byteOfSample(const Samples& layout, int s) { return layout.used == 1 ? 1 : 2 - s; }

// Copies a strip or tile of `chunkWidth` x `rows` pixels at (x0, y0), clipped to the page,
// into `samples` (the picture buffer's layout, bytes or 16-bit samples); `sample` is the
// plane of a separate page.
template <typename Sample>
void copyChunk(const Samples& layout, const std::uint8_t* chunk, int chunkWidth, int rows, int x0,
               int y0, int sample, Sample* samples) {
  const int inChunk = layout.separate ? 1 : layout.perPixel;
  const std::size_t rowBytes = std::size_t(chunkWidth) * inChunk * layout.bytes;
  const int columns = std::min(chunkWidth, layout.width - x0);
  rows = std::min(rows, layout.height - y0);
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* row = chunk + std::size_t(r) * rowBytes;
    Sample* out = samples + (std::size_t(y0 + r) * layout.width + x0) * 3;
    for (int c = 0; c < columns; ++c)
      for (int s = 0; s < (layout.separate ? 1 : layout.used); ++s) {
        // libtiff has put each sample in the machine's byte order.
        Sample value;
        std::memcpy(&value, row + (std::size_t(c) * inChunk + s) * sizeof(Sample), sizeof(Sample));
        out[std::size_t(c) * 3 + byteOfSample(layout, layout.separate ? sample : s)] = value;
      }
  }
}

template <typename Sample>
void readSamples(const OpenTiff& tiff, const Samples& layout, Sample* samples) {
  TIFF* t = tiff.get();
  const int planes = layout.separate ? layout.used : 1;
  if (TIFFIsTiled(t)) {
    const auto tileWidth = int(tagOr<std::uint32_t>(t, TIFFTAG_TILEWIDTH, 0));
    const auto tileHeight = int(tagOr<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0));
    const tmsize_t size = TIFFTileSize(t);
    if (tileWidth <= 0 || tileHeight <= 0 || size <= 0) tiff.fail();
    const std::size_t needed = std::size_t(tileWidth) * std::size_t(tileHeight) *
                               std::size_t(layout.separate ? 1 : layout.perPixel) * std::size_t(layout.bytes);
    if (std::size_t(size) < needed) throw Error("Damaged TIFF file: tile size");
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(size));
    for (int plane = 0; plane < planes; ++plane)
      for (int y = 0; y < layout.height; y += tileHeight)
        for (int x = 0; x < layout.width; x += tileWidth) {
          if (TIFFReadTile(t, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, std::uint16_t(plane)) < 0)
            tiff.fail();
          copyChunk(layout, tile.data(), tileWidth, tileHeight, x, y, plane, samples);
        }
    return;
  }
  const auto rowsPerStrip = int(std::min<std::uint32_t>(
      tagOr<std::uint32_t>(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(layout.height)), std::uint32_t(layout.height)));
  const tmsize_t size = TIFFStripSize(t);
  if (rowsPerStrip <= 0 || size <= 0) tiff.fail();
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(size));
  const int stripsPerPlane = (layout.height + rowsPerStrip - 1) / rowsPerStrip;
  const std::size_t rowBytes = std::size_t(layout.width) *
                               std::size_t(layout.separate ? 1 : layout.perPixel) * std::size_t(layout.bytes);
  for (int plane = 0; plane < planes; ++plane)
    for (int s = 0; s < stripsPerPlane; ++s) {
      const int y = s * rowsPerStrip;
      const int rows = std::min(rowsPerStrip, layout.height - y);
      const tmsize_t got = TIFFReadEncodedStrip(t, std::uint32_t(plane * stripsPerPlane + s), strip.data(), size);
      if (got < 0) tiff.fail();
      if (std::size_t(got) < rowBytes * std::size_t(rows)) throw Error("Damaged TIFF file: strip too short");
      copyChunk(layout, strip.data(), layout.width, rows, 0, y, plane, samples);
    }
}

void applyPalette(const OpenTiff& tiff, DecodedPicture& picture) {
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
    throw Error("Damaged TIFF file: palette picture without a palette");
  // An 8-bit page's palette has 256 entries.
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
    const std::uint8_t index = picture.pixels[i + 1];
    picture.pixels[i + 0] = eightBits(blue[index]);
    picture.pixels[i + 1] = eightBits(green[index]);
    picture.pixels[i + 2] = eightBits(red[index]);
  }
}

std::uint64_t roundedUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

// Refuses, from the header alone, a page whose tiles, strips or rows would each take more
// memory than the whole page needs when rounded up to whole tiles or strips, or more than
// maxTiffAllocation: so that the buffers the reader and libtiff make follow the page's size.
void checkBufferSizes(const OpenTiff& tiff, std::uint32_t width, std::uint32_t height) {
  TIFF* t = tiff.get();
  const std::uint64_t bits = tagOr<std::uint16_t>(t, TIFFTAG_BITSPERSAMPLE, 1);
  const std::uint64_t perPixel = tagOr<std::uint16_t>(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  const bool separate = tagOr<std::uint16_t>(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
  const std::uint64_t bitsPerPixel = bits * (separate ? 1 : perPixel);
  // The bytes of one plane of `columns` x `rows` pixels as stored, each row whole bytes.
  const auto planeBytes = [&](std::uint64_t columns, std::uint64_t rows) {
    return (columns * bitsPerPixel + 7) / 8 * rows;
  };
  std::uint64_t pageBytes = 0;
  std::vector<std::pair<const char*, std::uint64_t>> buffers = {{"row", TIFFScanlineSize64(t)}};
  if (TIFFIsTiled(t)) {
    const std::uint64_t tileWidth = tagOr<std::uint32_t>(t, TIFFTAG_TILEWIDTH, 0);
    const std::uint64_t tileHeight = tagOr<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0);
    if (tileWidth == 0 || tileHeight == 0) throw Error("Damaged TIFF file: no tile size");
    if (tileWidth > std::max(roundedUp(width, 16), largestUsualTileSide) ||
        tileHeight > std::max(roundedUp(height, 16), largestUsualTileSide))
      throw Error("Damaged TIFF file: tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                  " pixels for a page of " + std::to_string(width) + " x " + std::to_string(height));
    pageBytes = planeBytes(roundedUp(width, tileWidth), roundedUp(height, tileHeight));
    buffers.emplace_back("tile", TIFFTileSize64(t));
  } else {
    const std::uint64_t rowsPerStrip =
        std::clamp<std::uint64_t>(tagOr<std::uint32_t>(t, TIFFTAG_ROWSPERSTRIP, height), 1, height);
    pageBytes = planeBytes(width, roundedUp(height, rowsPerStrip));
    buffers.emplace_back("strip", TIFFStripSize64(t));
  }
  for (const auto& [kind, bytes] : buffers) {
    if (bytes > pageBytes || bytes > std::uint64_t(maxTiffAllocation))
      throw Error(std::string("Damaged TIFF file: a ") + kind + " of " + std::to_string(bytes) +
                  " bytes for a page of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
}

void choosePage(const OpenTiff& tiff, const std::string& path, int page) {
  if (page < 1 || TIFFSetDirectory(tiff.get(), tdir_t(page - 1)) != 1)
    throw noPage(std::to_string(page), path, int(TIFFNumberOfDirectories(tiff.get())));
}

}  // namespace

int tiffPages(const PictureInput& input) {
  const OpenTiff tiff(input);
  return int(TIFFNumberOfDirectories(tiff.get()));
}

PictureSize readTiff(const PictureInput& input, DecodedPicture& picture, PictureFileFacts& facts) {
  const OpenTiff tiff(input);
  if (input.page != 1) choosePage(tiff, input.path, input.page);
  TIFF* t = tiff.get();
  std::uint32_t width = 0, height = 0;
  if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) != 1)
    throw Error("Damaged TIFF file: no picture size");
  facts.scale = scaleOfPage(t);
  const PictureSize declared{width, height};
  if (declared.width > input.maxDecodedSide || declared.height > input.maxDecodedSide) return declared;
  sizePicture("TIFF", declared.width, declared.height, picture);
  checkBufferSizes(tiff, width, height);

  const auto bits = tagOr<std::uint16_t>(t, TIFFTAG_BITSPERSAMPLE, 1);
  const auto perPixel = tagOr<std::uint16_t>(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto format = tagOr<std::uint16_t>(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const auto planar = tagOr<std::uint16_t>(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  auto photometric = tagOr<std::uint16_t>(t, TIFFTAG_PHOTOMETRIC,
                                          perPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  if (format != SAMPLEFORMAT_UINT)
    throw Error("Unsupported TIFF sample format: " +
                std::string(format == SAMPLEFORMAT_IEEEFP ? "floating point" : "signed or complex"));
  if (photometric == PHOTOMETRIC_YCBCR && tagOr<std::uint16_t>(t, TIFFTAG_COMPRESSION, 0) == COMPRESSION_JPEG &&
      planar == PLANARCONFIG_CONTIG) {
    // The JPEG codec gives RGB itself.
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    photometric = PHOTOMETRIC_RGB;
  }
  const bool wide = bits == 8 || bits == 16;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = photometric == PHOTOMETRIC_RGB && perPixel >= 3;
  const bool palette = photometric == PHOTOMETRIC_PALETTE && bits == 8 && perPixel == 1;
  if (!(wide && (grey || rgb || palette))) {
    if (bits > 8)
      throw Error("Unsupported TIFF picture: " + std::to_string(bits) + "-bit samples of photometric kind " +
                  std::to_string(photometric));
    readAsRgba(tiff, int(width), int(height), picture);
    return declared;
  }
  const Samples layout{int(width), int(height), bits / 8, perPixel, rgb ? 3 : 1,
                       planar == PLANARCONFIG_SEPARATE && perPixel > 1};
  if (layout.bytes == 1) {
    readSamples(tiff, layout, picture.pixels.data());
  } else {
    std::vector<std::uint16_t> samples(picture.pixels.size());
    readSamples(tiff, layout, samples.data());
    bytesFromSixteenBits(samples, picture);
  }
  if (palette) {
    applyPalette(tiff, picture);
  } else if (grey) {
    if (photometric == PHOTOMETRIC_MINISWHITE)
      for (std::size_t i = 1; i < picture.pixels.size(); i += 3) picture.pixels[i] = std::uint8_t(255 - picture.pixels[i]);
    greyFromGreen(picture);
  }
  return declared;
}

}  // namespace merovac
