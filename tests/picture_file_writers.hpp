#pragma once

// Picture files written through libtiff, libpng and libjpeg, for the readers' tests: the
// pixels come from a BGR picture, so each file holds what its BMP holds.

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace merovac::test {

enum class Channels { Grey, Rgb, Palette };

// A BGR picture, top row first.
struct Bgr {
  int width = 0;
  int height = 0;
  // Blue, green, red for each pixel with no padding between rows, so the size must be width *
  // height * 3.
  std::vector<std::uint8_t> pixels;
};

// The samples of one row: green as the grey (and as a palette index into a grey palette),
// or red, green, blue; 16 bits as g * 257.
inline std::vector<std::uint16_t> rowSamples(const Bgr& picture, int y, Channels channels) {
  // Values stay within 0..255 here; the TIFF and PNG writers do the widening to 16 bits
  // themselves.
  std::vector<std::uint16_t> samples;
  for (int x = 0; x < picture.width; ++x) {
    // For width 10, the pixel at x 3, y 2 starts at byte (2 * 10 + 3) * 3 = 69.
    const std::uint8_t* p = picture.pixels.data() + (std::size_t(y) * picture.width + x) * 3;
    if (channels == Channels::Rgb)
      samples.insert(samples.end(), {p[2], p[1], p[0]});
    else
      samples.push_back(p[1]);
  }
  return samples;
}

struct TiffLayout {
  Channels channels = Channels::Grey;
  int bits = 8;
  std::uint16_t compression = COMPRESSION_NONE;
  bool tiled = false;
  bool separate = false;
  std::string description{};  // the ImageDescription tag, when not empty
  float xResolution = 0.0f;  // with resolutionUnit, when above 0
  float yResolution = 0.0f;
  std::uint16_t resolutionUnit = RESUNIT_NONE;
  bool alpha = false;  // an extra sample of unassociated alpha after each pixel's channels
};

// One page per picture.
inline void writeTiff(const std::string& path, const std::vector<Bgr>& pages, const TiffLayout& layout) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + path);
  for (const Bgr& picture : pages) {
    const int colours = layout.channels == Channels::Rgb ? 3 : 1;
    const int perPixel = colours + (layout.alpha ? 1 : 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(layout.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(perPixel));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    const std::uint16_t photometric = layout.channels == Channels::Rgb       ? PHOTOMETRIC_RGB
                                      : layout.channels == Channels::Palette ? PHOTOMETRIC_PALETTE
                                                                             : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    if (layout.compression == COMPRESSION_JPEG) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
    if (layout.alpha) {
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<std::uint16_t> grey(1u << layout.bits);
    if (layout.channels == Channels::Palette) {
      for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = std::uint16_t(i * 257);
      TIFFSetField(tiff, TIFFTAG_COLORMAP, grey.data(), grey.data(), grey.data());
    }
    if (!layout.description.empty()) TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, layout.description.c_str());
    if (layout.xResolution > 0.0f) {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, layout.xResolution);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, layout.yResolution);
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, layout.resolutionUnit);
    }
    if (pages.size() > 1) {
      TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    }
    const int bytes = layout.bits / 8;
    // Samples of plane `plane` (all of them for contiguous pixels) of rows y0.. within a
    // block of the given width, zero beyond the picture.
    const auto block = [&](int x0, int y0, int width, int rows, int plane) {
      std::vector<std::uint8_t> out;
      const int inBlock = layout.separate ? 1 : perPixel;
      for (int y = y0; y < y0 + rows; ++y) {
        const std::vector<std::uint16_t> samples =
            y < picture.height ? rowSamples(picture, y, layout.channels) : std::vector<std::uint16_t>{};
        for (int x = x0; x < x0 + width; ++x)
          for (int s = 0; s < inBlock; ++s) {
            const int sample = layout.separate ? plane : s;
            // The alpha sample varies, so that a reader taking it for a colour shows.
            std::uint16_t v = (y >= picture.height || x >= picture.width) ? 0
                              : sample == colours                        ? std::uint16_t((x * 7 + y) & 0xFF)
                                                                         : samples[std::size_t(x) * colours + sample];
            if (bytes == 2) {
              v = std::uint16_t(v * 257);
              out.insert(out.end(), {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)});  // little-endian machine
            } else {
              out.push_back(std::uint8_t(v));
            }
          }
      }
      return out;
    };
    const int planes = layout.separate ? perPixel : 1;
    if (layout.tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 64u);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 48u);
      for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < picture.height; y += 48)
          for (int x = 0; x < picture.width; x += 64) {
            std::vector<std::uint8_t> tile = block(x, y, 64, 48, plane);
            TIFFWriteTile(tiff, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, std::uint16_t(plane));
          }
    } else {
      const int rowsPerStrip = 16;  // JPEG wants a multiple of 8
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
      const int strips = (picture.height + rowsPerStrip - 1) / rowsPerStrip;
      for (int plane = 0; plane < planes; ++plane)
        for (int s = 0; s < strips; ++s) {
          const int rows = std::min(rowsPerStrip, picture.height - s * rowsPerStrip);
          std::vector<std::uint8_t> strip = block(0, s * rowsPerStrip, picture.width, rows, plane);
          TIFFWriteEncodedStrip(tiff, std::uint32_t(plane * strips + s), strip.data(), tmsize_t(strip.size()));
        }
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

// With `alpha` an alpha channel after the colours (a varying one); with `transparency` a
// tRNS chunk: for a palette the alpha of each entry, for grey or RGB one transparent value.
struct PngExtras {
  bool interlaced = false;
  bool alpha = false;
  bool transparency = false;
};

inline void writePng(const std::string& path, const Bgr& picture, Channels channels, int bits,
                     PngExtras extras = {}) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  const int type = (channels == Channels::Rgb       ? PNG_COLOR_TYPE_RGB
                    : channels == Channels::Palette ? PNG_COLOR_TYPE_PALETTE
                                                    : PNG_COLOR_TYPE_GRAY) |
                   (extras.alpha ? PNG_COLOR_MASK_ALPHA : 0);
  png_set_IHDR(png, info, std::uint32_t(picture.width), std::uint32_t(picture.height), bits, type,
               extras.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(256);
  for (int i = 0; i < 256; ++i) palette[std::size_t(i)] = {png_byte(i), png_byte(i), png_byte(i)};
  if (channels == Channels::Palette) png_set_PLTE(png, info, palette.data(), 256);
  std::vector<png_byte> entryAlpha(256);
  for (int i = 0; i < 256; ++i) entryAlpha[std::size_t(i)] = png_byte(255 - i);
  png_color_16 transparent{};
  transparent.gray = transparent.green = 128;
  if (extras.transparency)
    png_set_tRNS(png, info, entryAlpha.data(), channels == Channels::Palette ? 256 : 0, &transparent);
  png_write_info(png, info);
  std::vector<std::vector<std::uint8_t>> rows;
  const std::size_t colours = channels == Channels::Rgb ? 3 : 1;
  for (int y = 0; y < picture.height; ++y) {
    std::vector<std::uint8_t> row;
    const std::vector<std::uint16_t> samples = rowSamples(picture, y, channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      for (const std::uint16_t v : {samples[i], std::uint16_t((i * 7 + std::size_t(y)) & 0xFF)}) {
        if (bits == 16) {
          const auto wide = std::uint16_t(v * 257);
          row.insert(row.end(), {std::uint8_t(wide >> 8), std::uint8_t(wide & 0xFF)});
        } else {
          row.push_back(std::uint8_t(v));
        }
        if (!extras.alpha || i % colours != colours - 1) break;
      }
    }
    rows.push_back(std::move(row));
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// Anything but Rgb, Palette included, is written as greyscale from the green samples.
inline void writeJpeg(const std::string& path, const Bgr& picture, Channels channels) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(picture.width);
  info.image_height = JDIMENSION(picture.height);
  info.input_components = channels == Channels::Rgb ? 3 : 1;
  info.in_color_space = channels == Channels::Rgb ? JCS_RGB : JCS_GRAYSCALE;
  // Defaults depend on the input colour space, so that is set first; the quality comes after, or
  // the defaults would replace it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < picture.height; ++y) {
    std::vector<std::uint8_t> row;
    for (std::uint16_t v : rowSamples(picture, y, channels)) row.push_back(std::uint8_t(v));
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// A JPEG's bytes with an APP1 segment of EXIF after its JFIF segment, stating orientation
// `orientation` in a directory of the byte order `order` ("II" or "MM").
inline std::string withExif(const std::string& jpeg, int orientation, const char* order = "II") {
  const bool little = order[0] == 'I';
  std::string tiff = std::string(order, 2);
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) tiff += char(v >> (8 * (little ? b : bytes - 1 - b)));
  };
  put(42, 2);
  put(8, 4);
  put(2, 2);  // entries: a resolution unit, then the orientation
  for (const auto& [tag, value] : {std::pair{0x0128u, 2u}, {0x0112u, std::uint32_t(orientation)}}) {
    put(tag, 2);
    put(3, 2);
    put(1, 4);
    put(value, 2);
    put(0, 2);
  }
  put(0, 4);
  const std::string segment = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = segment.size() + 2;
  const std::string app1 = std::string{char(0xFF), char(0xE1), char(length >> 8), char(length & 0xFF)} + segment;
  // After SOI and the JFIF segment, whose length follows its marker.
  const std::size_t jfifEnd = 4 + (std::size_t(std::uint8_t(jpeg[4])) << 8 | std::uint8_t(jpeg[5]));
  return jpeg.substr(0, jfifEnd) + app1 + jpeg.substr(jfifEnd);
}

}  // namespace merovac::test
