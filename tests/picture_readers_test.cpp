// The picture readers against files made by hand: hostile TIFF headers with the memory each
// may take, alpha and transparency in every format, JPEG's EXIF orientation and warnings.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "picture_files/picture_file.hpp"
#include "platform/error.hpp"
#include "tests/picture_file_writers.hpp"
#include "tests/test_support.hpp"

namespace merovac::test {
namespace {

// The most this process's resident memory grew above where it was while `work` ran, in
// MiB; none where the system does not tell (Linux does, through /proc).
std::optional<double> peakGrowthMiB(const std::function<void()>& work) {
  const auto kilobytes = [](const char* field) -> std::optional<long> {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return std::nullopt;
  };
  // Writing 5 sets the peak back to the present size.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::optional<long> before = kilobytes("VmRSS:");
  const std::optional<long> peakBefore = kilobytes("VmHWM:");
  if (!before || !peakBefore || *peakBefore > *before + 1024) return std::nullopt;
  work();
  const std::optional<long> peak = kilobytes("VmHWM:");
  if (!peak) return std::nullopt;
  return double(*peak - *before) / 1024.0;
}

// A little-endian TIFF of one page whose pixel data is one tile or strip of `dataBytes`
// bytes (each byte its offset's low 8 bits), laid out by the fields.
struct TiffHeader {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  std::uint16_t bits = 8;
  std::uint16_t samples = 1;
  std::uint32_t tileWidth = 0;  // 0: strips
  std::uint32_t tileHeight = 0;
  std::uint32_t rowsPerStrip = 0;  // 0: the page's height
  std::uint16_t compression = 1;   // none
  std::uint32_t dataBytes = 16;
};

std::vector<std::uint8_t> tiffOf(const TiffHeader& h) {
  std::vector<std::uint8_t> file = {'I', 'I', 42, 0};
  const auto put16 = [&](std::size_t at, std::uint32_t v) {
    file[at] = std::uint8_t(v);
    file[at + 1] = std::uint8_t(v >> 8);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) file[at + std::size_t(b)] = std::uint8_t(v >> (8 * b));
  };
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  constexpr std::uint16_t Short = 3, Long = 4;
  const bool tiled = h.tileWidth != 0;
  std::vector<Entry> entries = {{256, Long, 1, h.width}, {257, Long, 1, h.height}, {258, Short, h.samples, 0},
                                {259, Short, 1, h.compression}, {262, Short, 1, 1}};
  if (!tiled) entries.push_back({273, Long, 1, 0});
  entries.push_back({277, Short, 1, h.samples});
  if (!tiled) {
    entries.push_back({278, Long, 1, h.rowsPerStrip ? h.rowsPerStrip : h.height});
    entries.push_back({279, Long, 1, h.dataBytes});
  }
  entries.push_back({284, Short, 1, 1});
  if (tiled)
    for (const Entry& e : std::vector<Entry>{{322, Long, 1, h.tileWidth}, {323, Long, 1, h.tileHeight},
                                             {324, Long, 1, 0}, {325, Long, 1, h.dataBytes}})
      entries.push_back(e);
  if (h.samples > 1) entries.push_back({338, Short, std::uint32_t(h.samples - 1), 0});

  const std::uint32_t ifd = 8;
  const std::uint32_t arrays = ifd + 2 + std::uint32_t(entries.size()) * 12 + 4;
  // Each array of more than two shorts after the directory, then the pixel data.
  std::uint32_t end = arrays;
  for (Entry& e : entries)
    if (e.type == Short && e.count > 2) {
      e.value = end;
      end += e.count * 2;
    }
  const std::uint32_t data = end;
  file.resize(std::size_t(data) + h.dataBytes);
  put32(4, ifd);
  put16(ifd, std::uint32_t(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry e = entries[i];
    if (e.tag == 273 || e.tag == 324) e.value = data;
    const std::size_t at = ifd + 2 + i * 12;
    put16(at, e.tag);
    put16(at + 2, e.type);
    put32(at + 4, e.count);
    const std::uint32_t each = e.tag == 258 ? h.bits : e.tag == 338 ? 0 : e.value;
    if (e.type == Short && e.count > 2) {
      put32(at + 8, e.value);
      for (std::uint32_t k = 0; k < e.count; ++k) put16(e.value + k * 2, each);
    } else if (e.type == Short) {
      for (std::uint32_t k = 0; k < e.count; ++k) put16(at + 8 + k * 2, each);
    } else {
      put32(at + 8, e.value);
    }
  }
  for (std::uint32_t i = 0; i < h.dataBytes; ++i) file[data + i] = std::uint8_t(i);
  return file;
}

TEST(PictureReaders, HostileTiffHeadersAreRefusedBeforeTheyTakeMemory) {
  if (!readsMicroscopeFormats()) GTEST_SKIP() << "this build reads BMP only";
  const struct {
    const char* name;
    TiffHeader header;
    const char* error;  // the start of the message; nullptr when the page is read
    double mostMiB;     // what the read may take
  } cases[] = {
      // The fuzzers' and testers' finds: tiles far beyond the page.
      {"tile_32768x65536", {.bits = 16, .samples = 2, .tileWidth = 32768, .tileHeight = 65536},
       "Damaged TIFF file: tiles of 32768 x 65536 pixels for a page of 16 x 16", 8},
      {"tile_16384x16384", {.bits = 16, .samples = 2, .tileWidth = 16384, .tileHeight = 16384},
       "Damaged TIFF file: tiles of 16384 x 16384 pixels for a page of 16 x 16", 8},
      {"tile_4112_wide", {.tileWidth = 4112, .tileHeight = 16}, "Damaged TIFF file: tiles of 4112 x 16", 8},
      // The largest tile a small page may have: its 64 MiB are taken, the missing data refused.
      {"tile_4096x4096", {.bits = 16, .samples = 2, .tileWidth = 4096, .tileHeight = 4096},
       "Damaged TIFF file: ", 80},
      // Rows and strips of a page within the loader's limits whose samples would fill more
      // than the limit of one buffer.
      {"row_of_65535_samples", {.width = 16384, .height = 1, .bits = 16, .samples = 65535},
       "Damaged TIFF file: a row of 2147450880 bytes", 8},
      {"deflated_strip_of_512_mib", {.width = 1600, .height = 1600, .samples = 210, .compression = 8},
       "Damaged TIFF file: a strip of 537600000 bytes", 24},
      // The same strip uncompressed: libtiff reads it row by row.
      {"strip_of_512_mib", {.width = 1600, .height = 1600, .samples = 210}, "Damaged TIFF file: Read error", 24},
      // A tile larger than its page, as some writers make them, is read.
      {"tile_512_on_100x100", {.width = 100, .height = 100, .tileWidth = 512, .tileHeight = 512, .dataBytes = 512 * 512},
       nullptr, 8},
      {"strip_rows_beyond_the_page", {.width = 100, .height = 100, .rowsPerStrip = 0xFFFFFFFF, .dataBytes = 100 * 100},
       nullptr, 8},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> file = tiffOf(c.header);
    DecodedPicture picture;
    PictureFileFacts facts;
    std::string error;
    const std::optional<double> took = peakGrowthMiB([&] {
      try {
        decodePictureBytes(file, 1, MaxPictureSide, picture, facts);
      } catch (const Error& e) {
        error = e.what();
      }
    });
    if (c.error) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    } else {
      ASSERT_EQ(error, "") << c.name;
      ASSERT_EQ(picture.width, 100) << c.name;
      // Pixel (x, y) holds the byte at its offset in the tile or strip.
      const std::uint32_t rowBytes = c.header.tileWidth ? c.header.tileWidth : 100;
      for (const auto& [x, y] : {std::pair{0, 0}, {99, 0}, {5, 7}, {99, 99}})
        EXPECT_EQ(picture.pixels[std::size_t(y * 100 + x) * 3 + 1], std::uint8_t(std::uint32_t(y) * rowBytes + x))
            << c.name << " at " << x << ", " << y;
    }
    if (took) {
      EXPECT_LT(*took, c.mostMiB) << c.name;
    }
  }
}

// A picture whose three channels all differ, of values that fill the bytes.
Bgr colourfulPicture(int width, int height) {
  Bgr picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = std::uint8_t((i * 37 + i / 3 * 11) & 0xFF);
  return picture;
}

// The picture a file holds, with what the reader found beside it in `facts`.
DecodedPicture readFile(const std::string& path, PictureFileFacts* facts = nullptr) {
  PictureFileReader reader;
  ByteBuffer bytes;
  DecodedPicture picture;
  reader.read(path, MaxPictureSide, bytes, picture);
  if (facts) *facts = reader.lastFacts();
  return picture;
}

TEST(PictureReaders, AlphaAndTransparencyAreDroppedInEveryFormat) {
  if (!readsMicroscopeFormats()) GTEST_SKIP() << "this build reads BMP only";
  TempDir dir;
  const Bgr picture = colourfulPicture(120, 100);
  const struct {
    const char* name;
    Channels channels;
    int bits;
    PngExtras png;  // for a PNG
    bool tiffAlpha;
  } cases[] = {
      {"palette_trns.png", Channels::Palette, 8, {.transparency = true}, false},
      {"grey_trns.png", Channels::Grey, 8, {.transparency = true}, false},
      {"grey16_trns.png", Channels::Grey, 16, {.transparency = true}, false},
      {"rgb_trns.png", Channels::Rgb, 8, {.transparency = true}, false},
      {"grey_alpha.png", Channels::Grey, 8, {.alpha = true}, false},
      {"grey16_alpha.png", Channels::Grey, 16, {.alpha = true}, false},
      {"rgba.png", Channels::Rgb, 8, {.alpha = true}, false},
      {"rgba16_interlaced.png", Channels::Rgb, 16, {.interlaced = true, .alpha = true}, false},
      {"grey_alpha.tif", Channels::Grey, 8, {}, true},
      {"rgba.tif", Channels::Rgb, 8, {}, true},
      {"rgba16.tif", Channels::Rgb, 16, {}, true},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    if (std::string_view(c.name).ends_with(".png"))
      writePng(path, picture, c.channels, c.bits, c.png);
    else
      writeTiff(path, {picture}, {.channels = c.channels, .bits = c.bits, .alpha = c.tiffAlpha});
    DecodedPicture decoded;
    try {
      decoded = readFile(path);
    } catch (const Error& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
      continue;
    }
    ASSERT_EQ(decoded.pixels.size(), picture.pixels.size()) << c.name;
    // A grey picture (and the grey palette) gives its green in all three bytes.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const std::uint8_t expected = c.channels == Channels::Rgb ? picture.pixels[i] : picture.pixels[i / 3 * 3 + 1];
      differing += decoded.pixels[i] != expected;
    }
    EXPECT_EQ(differing, 0u) << c.name;
  }
}

// `picture` as a viewer shows it: mirrored left to right first where the orientation says so,
// then turned clockwise by quarter turns.
DecodedPicture shownAs(DecodedPicture picture, int orientation) {
  const bool mirrored = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
  const int turns = orientation == 3 || orientation == 4 ? 2 : orientation == 6 || orientation == 7 ? 1
                    : orientation == 5 || orientation == 8 ? 3 : 0;
  const auto at = [](auto& p, int x, int y) { return &p.pixels[(std::size_t(y) * p.width + x) * 3]; };
  if (mirrored) {
    DecodedPicture m = picture;
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) std::copy_n(at(picture, picture.width - 1 - x, y), 3, at(m, x, y));
    picture = m;
  }
  for (int t = 0; t < turns; ++t) {
    DecodedPicture turned{picture.height, picture.width, picture.pixels};
    for (int y = 0; y < turned.height; ++y)
      for (int x = 0; x < turned.width; ++x) std::copy_n(at(picture, y, picture.height - 1 - x), 3, at(turned, x, y));
    picture = turned;
  }
  return picture;
}

void writeText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A JPEG written by libjpeg, its bytes and its picture as read.
class PlainJpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!readsMicroscopeFormats()) GTEST_SKIP() << "this build reads BMP only";
    writeJpeg(dir.file("plain.jpg"), colourfulPicture(120, 90), Channels::Rgb);
    plain = contentOf(dir.file("plain.jpg"));
    stored = readFile(dir.file("plain.jpg"));
  }
  TempDir dir;
  std::string plain;
  DecodedPicture stored;
};

TEST_F(PlainJpeg, IsTurnedAsItsExifOrientationSays) {
  const struct {
    int orientation;
    const char* order;
    int applied;  // what the reader takes: none for a value EXIF does not define
  } cases[] = {{1, "II", 1}, {2, "II", 2}, {3, "MM", 3}, {4, "II", 4}, {5, "MM", 5},
               {6, "II", 6}, {6, "MM", 6}, {7, "II", 7}, {8, "MM", 8}, {0, "II", 0}, {9, "II", 0}};
  for (const auto& c : cases) {
    writeText(dir.file("exif.jpg"), withExif(plain, c.orientation, c.order));
    PictureFileFacts facts;
    const DecodedPicture shown = readFile(dir.file("exif.jpg"), &facts);
    const DecodedPicture expected = shownAs(stored, c.applied);
    EXPECT_EQ(facts.exifOrientation, c.applied) << c.orientation << c.order;
    EXPECT_EQ(facts.fileSize.width, expected.width) << c.orientation << c.order;
    EXPECT_EQ(shown.width, expected.width) << c.orientation << c.order;
    EXPECT_TRUE(shown.pixels == expected.pixels) << c.orientation << c.order;
  }
  // A segment cut short within its directory is no orientation.
  std::string cut = withExif(plain, 6);
  const std::size_t app1 = cut.find("Exif");
  // The second entry, the orientation, and the next directory's offset are left out.
  cut[app1 - 1] = char(std::uint8_t(cut[app1 - 1]) - 16);
  cut.erase(app1 + 6 + 10 + 12, 16);
  writeText(dir.file("cut.jpg"), cut);
  PictureFileFacts facts;
  EXPECT_TRUE(readFile(dir.file("cut.jpg"), &facts).pixels == stored.pixels);
  EXPECT_EQ(facts.exifOrientation, 0);
}

TEST_F(PlainJpeg, WarningsAboutItsHeadersAreNoErrorsButDamagedDataIs) {
  // JFIF revision 2.01: the version's bytes follow "JFIF\0".
  std::string revision = plain;
  const std::size_t version = revision.find(std::string("JFIF\0", 5)) + 5;
  revision[version] = 2;
  revision[version + 1] = 1;
  writeText(dir.file("jfif201.jpg"), revision);
  EXPECT_TRUE(readFile(dir.file("jfif201.jpg")).pixels == stored.pixels);
  // An end marker amid the entropy-coded data.
  std::string damaged = plain;
  damaged.replace(damaged.size() * 2 / 3, 2, "\xFF\xD9");
  writeText(dir.file("damaged.jpg"), damaged);
  try {
    readFile(dir.file("damaged.jpg"));
    ADD_FAILURE() << "damaged data read";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Damaged JPEG file: Corrupt JPEG data", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace merovac::test
