// Writes the fuzz targets' seed corpus: small valid inputs made by our own writers.
//   make-fuzz-seeds CORPUS_FOLDER   (the build's fuzz-seeds target passes fuzz/corpus)

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture_files/bmp_writer.hpp"
#include "settings/ini_file.hpp"
#include "settings/settings.hpp"
#include "fuzz/chain_input.hpp"
#include "tests/bmp_variants.hpp"
#include "tests/picture_file_writers.hpp"

namespace {

namespace fs = std::filesystem;
using merovac::test::BmpVariant;
using merovac::test::HeaderKind;
using Bytes = std::vector<std::uint8_t>;

// One test at the end covers a failed open, write or flush, since each leaves the stream in a
// failed state. The flush comes before the test because a small file may still sit in the stream's
// buffer, and the destructor would not report its failure.
void write(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// The characters go out byte for byte: the binary mode of the other overload keeps the \r\n
// endings of the settings seeds as they are on every platform.
void write(const fs::path& file, const std::string& text) {
  write(file, Bytes(text.begin(), text.end()));
}

// 11 x 6 with runs and zero stretches, so that the RLE writer uses every kind of code.
merovac::test::IndexedPicture indexedPicture(unsigned bitsPerPixel) {
  // The indices must fit the depth: 2 colours for 1 bit, 16 for 4 bits. Every other depth, 16 to
  // 32 bits included, shares the 40-colour picture.
  const unsigned n = bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : 40;
  merovac::test::IndexedPicture p{11, 6, {}, {}};
  for (unsigned i = 0; i < n; ++i)
    p.palette.push_back(
        {std::uint8_t(i * 29 + 7), std::uint8_t(250 - i * 3), std::uint8_t(i * 11)});
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // x / 3 gives runs of three equal pixels, the last cut to two by the width of 11. With 16
      // colours, row 1 is 4 4 4 9 9 9 14 14 14 3 3.
      unsigned index = (unsigned(x / 3) * 5 + unsigned(y) * 3 + 1) % n;
      // Row 0 is zero throughout; the stretch in row 2 cuts across the runs and leaves single
      // pixels beside it: with 16 colours, 7 7 7 12 0 0 0 0 1 6 6.
      if (y == 0 || (y == 2 && x >= 4 && x < 8)) index = 0;
      p.indices.push_back(std::uint8_t(index));
    }
  return p;
}

void writeBmpSeeds(const fs::path& folder) {
  using merovac::test::BiBitFields, merovac::test::BiRgb, merovac::test::BiRle4,
      merovac::test::BiRle8;
  const std::vector<BmpVariant> variants = {
      {"core_1bit", HeaderKind::Core, 1},
      {"core_8bit", HeaderKind::Core, 8},
      {"core_24bit", HeaderKind::Core, 24},
      {"info_1bit", HeaderKind::Info, 1},
      {"info_4bit", HeaderKind::Info, 4},
      {"info_8bit", HeaderKind::Info, 8},
      {"info_8bit_top_down", HeaderKind::Info, 8, BiRgb, true},
      {"info_4bit_colour_count_zero", HeaderKind::Info, 4, BiRgb, false, {}, true},
      {"os2_8bit", HeaderKind::Os2, 8},
      {"rle8", HeaderKind::Info, 8, BiRle8},
      {"rle4", HeaderKind::Info, 4, BiRle4},
      {"v5_rle8", HeaderKind::V5, 8, BiRle8},
      {"info_16bit", HeaderKind::Info, 16},
      {"info_16bit_565", HeaderKind::Info, 16, BiBitFields, false, {0xF800, 0x07E0, 0x001F}},
      {"info_24bit_top_down", HeaderKind::Info, 24, BiRgb, true},
      {"info_32bit", HeaderKind::Info, 32},
      {"v4_32bit_bit_fields", HeaderKind::V4, 32, BiBitFields, false,
       {0x0000FF00, 0xFF000000, 0x000000FF}},
  };
  for (const BmpVariant& v : variants)
    write(folder / (v.name + ".bmp"),
          merovac::test::writeVariant(v, indexedPicture(v.bitsPerPixel)));

  // What the program's own writer makes, rows padded.
  std::vector<std::uint8_t> bgr(9 * 4 * 3);
  // A row of 9 pixels takes 27 bytes, so BMP's four-byte alignment needs one byte of padding. The
  // largest value is 107 * 7 / 3 = 249, so nothing wraps.
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = std::uint8_t(i * 7 / 3);
  write(folder / "writer_24bit.bmp", merovac::encodeBmp24(9, 4, bgr.data()));
}

void writeIniSeeds(const fs::path& folder) {
  const merovac::NumberSeparators point{".", ","};
  const merovac::NumberSeparators comma{",", "\xC2\xA0"};
  // Every settings seed passes through parse, writeSettings and serialize, so the starting text's
  // other lines and the new values end up in one file as the program would write it.
  const auto rewritten = [](const std::string& text, const merovac::Settings& settings,
                            const merovac::NumberSeparators& separators) {
    merovac::IniFile ini = merovac::IniFile::parse(text);
    merovac::writeSettings(ini, settings, separators);
    return ini.serialize();
  };
  write(folder / "defaults.ini", rewritten("", {}, point));
  write(folder / "comma.ini", rewritten("", {2.5, 0.01, 255, "/data/fibres"}, comma));
  // The starting text has its section in lower case, its key in capitals with spaces around the
  // sign, and foreign sections on both sides; the new folder adds backslashes and a letter outside
  // ASCII.
  write(folder / "others_kept.ini",
        rewritten("; kept\r\nbefore=1\r\n[Other]\r\nkey=value\r\n; inside\r\n[hodnoty]\r\n"
                  "PRAH = 7\r\n[Tail]\r\n",
                  {999, 1.25, 0, "C:\\pictures\\vlákna"}, point));
  write(folder / "byte_order_mark.ini", rewritten("\xEF\xBB\xBF[HODNOTY]\r\nDir=x\r\n", {}, point));
}

// Width and height are what is added to 100, not the sizes: 60 stands for 160 pixels. Eight bytes
// come before the content, and their order must stay that of fuzz/chain_input.hpp.
Bytes chainInput(merovac::fuzz::Mode mode, std::uint8_t width, std::uint8_t height, double c1,
                 double c2, std::uint8_t threshold, const Bytes& content) {
  Bytes out{mode, width, height};
  for (double c : {c1, c2}) {
    // The parameter is stored as its place on the logarithmic scale: 1 becomes 26216 (0x6668),
    // written low byte first as 68 66, while 0.01 becomes 0 and 999 becomes 65535.
    const unsigned word = merovac::fuzz::wordOfParameter(c);
    out.push_back(std::uint8_t(word));
    out.push_back(std::uint8_t(word >> 8));
  }
  out.push_back(threshold);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

void writeChainSeeds(const fs::path& folder) {
  using namespace merovac::fuzz;
  Bytes gradientRows;
  // Dividing by 3 first gives the three bytes of a pixel one value, a grey ramp of 160 pixels from
  // 0 to 255; pixel 80 gets 80 * 255 / 159 = 128.
  for (int i = 0; i < 3 * 160; ++i) gradientRows.push_back(std::uint8_t(i / 3 * 255 / 159));
  write(folder / "raw_ramp", chainInput(RawBytes, 0, 0, 1, 1, 42, gradientRows));
  write(folder / "flat_grey", chainInput(Flat, 20, 20, 1, 1, 42, {128, 128, 128}));
  // Two bright edges of a dark fibre around the middle row, and a slanted pair.
  write(folder / "bands_fibre",
        chainInput(OnePixelBands, 0, 0, 1, 1, 42, {20, 230, 30, 128, 70, 128}));
  write(folder / "bands_slanted",
        chainInput(OnePixelBands, 60, 40, 2.5, 0.5, 30, {200, 10, 40, 140, 100, 140}));
  write(folder / "one_band", chainInput(OnePixelBands, 10, 10, 1, 1, 42, {0, 255, 50, 128}));
  write(folder / "all_white", chainInput(AllWhite, 0, 0, 1, 1, 42, {}));
  // The extremes together: the largest size, 160 x 160, both ends of the parameter range and
  // threshold 0.
  write(folder / "all_black", chainInput(AllBlack, 60, 60, 999, 0.01, 0, {}));
}

}  // namespace

// The command line's other formats, written through libtiff, libpng and libjpeg: each kind
// of layout the readers take apart (depths, planes, tiles, pages, palettes, a scale).
void writePictureSeeds(const fs::path& folder) {
  using namespace merovac::test;
  Bgr p{16, 12, Bytes(16 * 12 * 3)};
  // The product wraps at 256; as 7 is odd, any 256 bytes in a row are all different.
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = std::uint8_t(i * 7);
  const auto file = [&](const char* name) { return (folder / name).string(); };
  writeTiff(file("grey8.tif"), {p}, {});
  // The same picture twice, so that fuzz_pictures, which asks for pages 1 and 2, has a seed with a
  // second page.
  writeTiff(file("grey16_lzw_tiles_2_pages.tif"), {p, p},
            {.bits = 16, .compression = COMPRESSION_LZW, .tiled = true});
  // By ImageJ's convention the resolution counts pixels per unit, so 4 with the unit micron means
  // 0.25 micrometres a pixel.
  writeTiff(file("rgb8_planes_imagej.tif"), {p},
            {.channels = Channels::Rgb, .separate = true, .description = "ImageJ=1.54f\nunit=micron\n",
             .xResolution = 4, .yResolution = 4});
  writeTiff(file("palette8.tif"), {p}, {.channels = Channels::Palette});
  writeTiff(file("rgb8_jpeg.tif"), {p}, {.channels = Channels::Rgb, .compression = COMPRESSION_JPEG});
  writePng(file("grey16.png"), p, Channels::Grey, 16);
  writePng(file("rgb8_interlaced.png"), p, Channels::Rgb, 8, {.interlaced = true});
  writePng(file("palette8.png"), p, Channels::Palette, 8);
  writeJpeg(file("rgb.jpg"), p, Channels::Rgb);
  writeJpeg(file("grey.jpg"), p, Channels::Grey);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-fuzz-seeds CORPUS_FOLDER\n");
    return 2;
  }
  try {
    const fs::path corpus = argv[1];
    // The folders must exist before the first seed is written, as opening a file does not create
    // them. Existing folders are kept, and only files with a seed's name are overwritten.
    for (const char* target : {"fuzz_bmp", "fuzz_ini", "fuzz_chain", "fuzz_pictures"})
      fs::create_directories(corpus / target);
    writePictureSeeds(corpus / "fuzz_pictures");
    writeBmpSeeds(corpus / "fuzz_bmp");
    writeIniSeeds(corpus / "fuzz_ini");
    writeChainSeeds(corpus / "fuzz_chain");
  } catch (const std::exception& e) {
    // Seeds written before the failure stay in place; status 1 tells this case from the wrong
    // call's 2.
    std::fprintf(stderr, "make-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
