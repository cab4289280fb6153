/*
 * Tests decodeBmp and readBmp on files built in memory and on the public BMP suite. A small
 * indexed picture is written once for each entry of the Variants table and must come back as the
 * same pixels; the same files are then cut short and altered byte by byte. A second table pairs
 * files that carry a fault with the exact message expected. Both tables are used again through
 * readBmp, with a source that counts the bytes it hands out, to show that bounded reading gives
 * the same results without reading on. Several expected numbers rest on the reference picture
 * being 13 x 7, so its size cannot be changed alone.
 */
#include "picture_files/bmp_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "picture_files/bmp_writer.hpp"
#include "tests/bmp_variants.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

using test::BmpVariant;
using test::Colour;
using test::HeaderKind;
using test::IndexedPicture;
using Bytes = std::vector<std::uint8_t>;

// 13 x 7 (odd, so every depth pads its rows) with runs, a zero row at the top, a zero run
// inside a row and trailing zeros, so that the RLE writer uses every kind of code.
IndexedPicture referencePicture(unsigned bitsPerPixel) {
  // With 12 of 16 and 200 of 256 possible entries, an index can point past the palette once a byte
  // is altered. One bit leaves no such room.
  const unsigned n = bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 12 : 200;
  // A row of 13 pixels takes 2, 7, 13 or 39 bytes at 1, 4, 8 and 24 bits, and is stored as 4, 8,
  // 16 or 40.
  IndexedPicture p{13, 7, {}, {}};
  // The three channels run at different steps, so that swapped channels show: entry 1 is 48, 254,
  // 8. The values wrap at 256, but the middle one is different for each entry.
  for (unsigned i = 0; i < n; ++i)
    p.palette.push_back(
        {std::uint8_t(i * 37 + 11), std::uint8_t(255 - i), std::uint8_t(i * 5 + 3)});
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Neighbouring pixels differ, which gives the RLE writer stretches without runs: at x = 2, y
      // = 1 the sum is 74 + 11 + 1 = 86, which is index 86 of 200 or 2 of 12.
      unsigned index = (unsigned(x) * 37 + unsigned(y) * 11 + 1) % n;
      if (y == 0 || (y == 3 && x >= 3 && x < 7) || (y == 5 && x >= 9)) index = 0;
      // A run of five that uses the last palette entry.
      if (y == 6 && x < 5) index = n - 1;
      p.indices.push_back(std::uint8_t(index));
    }
  return p;
}

// The file as bytes, for tests that go on to damage it or add to it; the picture's colours are
// chosen to fit the variant's bit depth.
Bytes writeReference(const BmpVariant& v) {
  return test::writeVariant(v, referencePicture(v.bitsPerPixel));
}

// Unusual channel orders, so that a decoder that guesses instead of reading the masks fails.
constexpr std::array<std::uint32_t, 3> Masks32 = {0x0000FF00, 0xFF000000, 0x000000FF};
// The masks stand in the order red, green, blue, while decoded pixels are blue, green, red: a word
// of 0xF800 must give 0, 0, 255.
constexpr std::array<std::uint32_t, 3> Masks565 = {0xF800, 0x07E0, 0x001F};

// The fields are the name, the header, the bits, the compression, whether rows run top-down, the
// masks, and whether the colour count is written as zero. The names become test names, so they
// must be unique and hold only letters, digits and underscores. RLE is not paired with top-down
// rows here because the decoder refuses that pair.
const std::vector<BmpVariant> Variants = {
    {"Core1", HeaderKind::Core, 1},
    {"Core4", HeaderKind::Core, 4},
    {"Core8", HeaderKind::Core, 8},
    {"Core24", HeaderKind::Core, 24},
    {"Info1", HeaderKind::Info, 1},
    {"Info4", HeaderKind::Info, 4},
    {"Info8", HeaderKind::Info, 8},
    {"Info8TopDown", HeaderKind::Info, 8, test::BiRgb, true},
    {"Info8ColourCountZero", HeaderKind::Info, 8, test::BiRgb, false, {}, true},
    {"Info4ColourCountZero", HeaderKind::Info, 4, test::BiRgb, false, {}, true},
    {"Os2Short8", HeaderKind::Os2Short, 8},
    {"Os2_8", HeaderKind::Os2, 8},
    {"V2_8", HeaderKind::V2, 8},
    {"V3_4", HeaderKind::V3, 4},
    {"V4_8", HeaderKind::V4, 8},
    {"V5_1", HeaderKind::V5, 1},
    {"Info24", HeaderKind::Info, 24},
    {"Info24TopDown", HeaderKind::Info, 24, test::BiRgb, true},
    {"V5_24", HeaderKind::V5, 24},
    {"Info32", HeaderKind::Info, 32},
    {"Info32TopDown", HeaderKind::Info, 32, test::BiRgb, true},
    {"Info32BitFields", HeaderKind::Info, 32, test::BiBitFields, false, Masks32},
    {"V2_32BitFields", HeaderKind::V2, 32, test::BiBitFields, false, Masks32},
    {"V5_32BitFieldsTopDown", HeaderKind::V5, 32, test::BiBitFields, true, Masks32},
    {"V4_32MasksIgnoredWithoutBitFields", HeaderKind::V4, 32, test::BiRgb, false, Masks32},
    {"Rle8", HeaderKind::Info, 8, test::BiRle8},
    {"Rle4", HeaderKind::Info, 4, test::BiRle4},
    {"V5_Rle8", HeaderKind::V5, 8, test::BiRle8},
    {"Rle4ColourCountZero", HeaderKind::Info, 4, test::BiRle4, false, {}, true},
};

// Carries three tests over the Variants table: decoding, damage and bounded reading. The last of
// them stands after the instantiation below and still gets its variants, since googletest joins
// the two when the program starts.
class BmpVariants : public ::testing::TestWithParam<BmpVariant> {};

// The reference pixels are three bytes each, with the top row first and no padding, whatever the
// order and the padding in the file.
TEST_P(BmpVariants, DecodeToTheReferencePixels) {
  const IndexedPicture reference = referencePicture(GetParam().bitsPerPixel);
  const DecodedPicture decoded = decodeBmp(test::writeVariant(GetParam(), reference));
  EXPECT_EQ(decoded.width, reference.width);
  EXPECT_EQ(decoded.height, reference.height);
  EXPECT_EQ(decoded.pixels, reference.bgr());
}

// The rows of a large 24-bit picture are copied on several threads, in both row orders.
TEST(BmpDecode, LargeTrueColourPicturesDecodeAlikeOnOneAndOnThreeThreads) {
  // A row of 1600 pixels is 4800 bytes, which needs no padding; rows with padding are covered by
  // the small pictures.
  IndexedPicture p{1600, 1203, {}, {}};
  for (unsigned i = 0; i < 256; ++i)
    p.palette.push_back({std::uint8_t(i), std::uint8_t(i * 7), std::uint8_t(255 - i)});
  // The row number is added to tell rows apart. Without it each row would start 192 steps on from
  // the last, and the picture would repeat after 4 rows; with it the step is 193, and rows are
  // alike only 256 apart. A band copied to the wrong place therefore shows.
  for (int i = 0; i < p.width * p.height; ++i) p.indices.push_back(std::uint8_t(i * 31 + i / 1600));
  for (const bool topDown : {false, true}) {
    const Bytes file = test::writeVariant({"Info24", HeaderKind::Info, 24, test::BiRgb, topDown}, p);
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << (topDown ? "top-down" : "bottom-up") << ", "
                                        << threads << " threads");
      // The thread count outlives this call, which is why it is set for each decoding and taken
      // back after the loops.
      setFilterThreads(threads);
      const DecodedPicture decoded = decodeBmp(file);
      EXPECT_EQ(decoded.width, p.width);
      EXPECT_EQ(decoded.height, p.height);
      EXPECT_TRUE(decoded.pixels == p.bgr());
    }
  }
  // Keeps the count of 3 from carrying over into later tests.
  setFilterThreads(0);
}

// Whatever a damaged copy holds, the decoder ends with a picture or an Error; run under
// the sanitizers this also shows that no byte outside the input is read.
TEST_P(BmpVariants, EveryTruncationAndByteChangeDecodesOrFailsCleanly) {
  const Bytes good = writeReference(GetParam());
  // True for a picture whose pixel count fits its size and for an Error. Another kind of exception
  // is not caught here and fails the test.
  auto survives = [](const Bytes& bytes) {
    try {
      const DecodedPicture p = decodeBmp(bytes);
      return p.pixels.size() == std::size_t(p.width) * std::size_t(p.height) * 3;
    } catch (const Error&) {
      return true;
    }
  };
  // Starts at length 0, where the result is the empty picture: no pixels for a size of 0 x 0.
  for (std::size_t length = 0; length < good.size(); ++length)
    ASSERT_TRUE(survives(Bytes(good.begin(), good.begin() + std::ptrdiff_t(length)))) << length;
  // Each byte is set in turn to the two extremes, to the top bit alone and to its own value with
  // the lowest bit flipped. The last one is sure to differ from the original; the others may
  // happen to equal it.
  for (std::size_t at = 0; at < good.size(); ++at)
    for (std::uint8_t value : {0x00, 0xFF, 0x80, good[at] ^ 0x01}) {
      Bytes changed = good;
      changed[at] = value;
      ASSERT_TRUE(survives(changed)) << "byte " << at << " := " << int(value);
    }
}

// The variant's name replaces the running number, so a failing format can be read off the test's
// name.
INSTANTIATE_TEST_SUITE_P(All, BmpVariants, ::testing::ValuesIn(Variants),
                         [](const auto& info) { return info.param.name; });

// 3 x 2 pixels of raw 16- or 32-bit words (3 * 2 bytes pad to 8 per row) and the colours
// they must give: each channel scaled from its width to 0..255 with rounding.
struct ScalingCase {
  BmpVariant variant;
  // Raw pixel values before the masks are applied; a 16-bit variant uses the lower half.
  std::array<std::uint32_t, 6> words;  // top row first
  std::array<Colour, 6> expected;      // blue, green, red
  // googletest finds this function by its name and prints the case by it in messages.
  friend void PrintTo(const ScalingCase& c, std::ostream* os) { *os << c.variant.name; }
};

class BmpChannelScaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(BmpChannelScaling, NarrowChannelsAreScaledWithRounding) {
  const ScalingCase& c = GetParam();
  const Bytes pixels =
      test::packRows(c.variant, 3, 2, [&](int x, int y) { return c.words[y * 3 + x]; });
  const DecodedPicture decoded = decodeBmp(test::assembleBmp(c.variant, 3, 2, {}, pixels));
  // The loop below reads up to index 17, so a wrong size has to stop the test here.
  ASSERT_EQ(decoded.pixels.size(), 18u);
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ((Colour{decoded.pixels[i * 3], decoded.pixels[i * 3 + 1], decoded.pixels[i * 3 + 2]}),
              c.expected[i])
        << "pixel " << i;
}

// A channel value v with the maximum m becomes v * 255 / m, rounded. The word 0x4210 holds 16 in
// its three 5-bit fields, and 16 * 255 / 31 = 131.6 gives 132; with 10 bits 512 * 255 / 1023 =
// 127.6 gives 128, and 1 gives 0.25, so 0. The second case carries 5-6-5 masks without bit field
// compression, and they must be ignored: 0x0020 is then the lowest of five green bits and gives 8,
// where the masks would give 4. Bits outside the masks must not change the colour.
INSTANTIATE_TEST_SUITE_P(
    All, BmpChannelScaling,
    ::testing::Values(
        // 5-5-5 by default: 31 is 255 (not 248), 16 is 132 (not 128), 3 is 25 (not 24).
        ScalingCase{{"Default555", HeaderKind::Info, 16},
                    {0x7FFF, 0x0000, 0x4210, 0x7C00, 0x03E0, 0x0C63},
                    {{{255, 255, 255},
                      {0, 0, 0},
                      {132, 132, 132},
                      {0, 0, 255},
                      {0, 255, 0},
                      {25, 25, 25}}}},
        ScalingCase{
            {"Default555TopBitIgnored", HeaderKind::V4, 16, test::BiRgb, true, Masks565},
            {0xFFFF, 0x8000, 0x001F, 0x7C00, 0x0020, 0x0200},
            {{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 8, 0}, {0, 132, 0}}}},
        // 6 bits of green: 63 is 255, 32 is 130, 1 is 4.
        ScalingCase{
            {"BitFields565", HeaderKind::Info, 16, test::BiBitFields, false, Masks565},
            {0xFFFF, 0x07E0, 0x0400, 0x0020, 0x0800, 0x0003},
            {{{255, 255, 255}, {0, 255, 0}, {0, 130, 0}, {0, 4, 0}, {0, 0, 8}, {25, 0, 0}}}},
        ScalingCase{
            {"V5BitFields565", HeaderKind::V5, 16, test::BiBitFields, false, Masks565},
            {0xF800, 0x001F, 0x07E0, 0x0000, 0xFFFF, 0x0400},
            {{{0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 0}, {255, 255, 255}, {0, 130, 0}}}},
        // 10 bits each: 512 is 128, 3 is 1, 1 is 0; the top two bits are not colour.
        ScalingCase{{"BitFields101010",
                     HeaderKind::Info,
                     32,
                     test::BiBitFields,
                     false,
                     {0x3FF00000, 0x000FFC00, 0x000003FF}},
                    {0x3FFFFFFF, 0xC0000000, 0x20000000, 0x00080000, 0x00000003, 0x00000001},
                    {{{255, 255, 255}, {0, 0, 0}, {0, 0, 128}, {0, 128, 0}, {1, 0, 0}, {0, 0, 0}}}},
        ScalingCase{{"BitFieldsTopByte",
                     HeaderKind::V3,
                     32,
                     test::BiBitFields,
                     false,
                     {0xFF000000, 0x00FF0000, 0x0000FF00}},
                    {0xFF000000, 0x00FF0000, 0x0000FF00, 0x12345678, 0x000000FF, 0xFFFFFFFF},
                    {{{0, 0, 255},
                      {0, 255, 0},
                      {255, 0, 0},
                      {0x56, 0x34, 0x12},
                      {0, 0, 0},
                      {255, 255, 255}}}}),
    [](const auto& info) { return info.param.variant.name; });

// A 4 x 3 RLE picture written code by code; palette entries 0..3.
const std::vector<Colour> RlePalette = {
    {{10, 20, 30}}, {{40, 50, 60}}, {{70, 80, 90}}, {{1, 2, 3}}};

// The palette has four entries, so codes may use indexes 0 to 3; a larger one is a fault that some
// cases below want.
Bytes rleFile(unsigned bitsPerPixel, const Bytes& codes) {
  const BmpVariant v{"", HeaderKind::Info, bitsPerPixel,
                     bitsPerPixel == 4 ? test::BiRle4 : test::BiRle8};
  return test::assembleBmp(v, 4, 3, RlePalette, codes);
}

// Turns palette indexes into the expected pixel bytes. The indexes are given from the top row
// down, the reverse of the order in which the codes fill the picture.
Bytes colours(std::initializer_list<unsigned> indices) {
  Bytes out;
  for (unsigned i : indices) out.insert(out.end(), RlePalette[i].begin(), RlePalette[i].end());
  return out;
}

TEST(BmpRle, CodesFillRowsBottomUpAndSkippedPixelsTakeEntryZero) {
  // Bottom row 1 2 1 (an RLE4 run alternating its nibbles, RLE8 runs of one), end of line; a delta
  // of one right and one up; an absolute run of 3 2 1 with its padding byte.
  const Bytes rle4 = {0x03, 0x12, 0x00, 0x00, 0x00, 0x02, 0x01,
                      0x01, 0x00, 0x03, 0x32, 0x10, 0x00, 0x01};
  // The same picture with one index to a byte. The absolute run of three takes three bytes and a
  // fourth to reach an even count; in RLE4 its three nibbles fit into two bytes, with the last
  // nibble unused.
  const Bytes rle8 = {0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02,
                      0x01, 0x01, 0x00, 0x03, 0x03, 0x02, 0x01, 0x00, 0x00, 0x01};
  // Three stretches have no code of their own: the last pixel of the bottom row, cut off by the
  // end of line, the whole middle row, passed over by the delta, and the first pixel of the top
  // row. They take entry zero.
  const Bytes expected = colours({0, 3, 2, 1, /**/ 0, 0, 0, 0, /**/ 1, 2, 1, 0});
  EXPECT_EQ(decodeBmp(rleFile(4, rle4)).pixels, expected);
  EXPECT_EQ(decodeBmp(rleFile(8, rle8)).pixels, expected);
}

// Three runs of four, each closed by an end of line, fill the picture, and the end code 00 01 is
// left out. The first run is the bottom row, so entry 1 comes last in the expected pixels.
TEST(BmpRle, StreamMayStopWithoutItsEndCodeOnceEveryRowIsEnded) {
  const Bytes codes = {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x04, 0x03, 0x00, 0x00};
  EXPECT_EQ(decodeBmp(rleFile(8, codes)).pixels,
            colours({3, 3, 3, 3, /**/ 2, 2, 2, 2, /**/ 1, 1, 1, 1}));
}

// Works on a copy, so the shared files below stay whole and calls can be nested to change several
// fields. The lowest byte goes first: 16385, which is 0x4001, is written as 01 40 00 00. All four
// bytes must lie inside the file.
Bytes with32(Bytes bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(value >> (8 * i));
  return bytes;
}
// The same for fields of two bytes, such as the planes, the bits and the sides in a core header.
Bytes with16(Bytes bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = std::uint8_t(value);
  bytes[at + 1] = std::uint8_t(value >> 8);
  return bytes;
}
Bytes prefix(Bytes bytes, std::size_t kept) {
  bytes.resize(kept);
  return bytes;
}
// The number dropped must not exceed the size, or the subtraction wraps around.
Bytes cut(const Bytes& bytes, std::size_t dropped) {
  return prefix(bytes, bytes.size() - dropped);
}
Bytes repeated(const Bytes& unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Field offsets of the file header and the info header.
constexpr std::size_t FileSizeAt = 2, PixelsAt = 10, HeaderSizeAt = 14, WidthAt = 18, HeightAt = 22,
                      PlanesAt = 26, BitsAt = 28, CompressionAt = 30, ImageSizeAt = 34,
                      DensityXAt = 38, DensityYAt = 42, ColoursAt = 46, MasksAt = 54;

// These files are the sound starting points of the error table: a case copies one and spoils a
// field or its length, so that the message can be traced to that change.
const Bytes Info8 = writeReference({"", HeaderKind::Info, 8});
// A core header keeps its width and height as 16-bit fields at offsets 18 and 20, not at the
// offsets named above.
const Bytes Core8 = writeReference({"", HeaderKind::Core, 8});
const Bytes Info24 = writeReference({"", HeaderKind::Info, 24});
const Bytes Rle8 = writeReference({"", HeaderKind::Info, 8, test::BiRle8});
// The compression numbers depend on the header: 4 means JPEG after an info header and RLE24 after
// this one, and 3 means bit fields or Huffman 1D.
const Bytes Os2 = writeReference({"", HeaderKind::Os2, 8});
// The three masks follow the 40-byte header at offsets 54, 58 and 62, in the order red, green,
// blue, so a file cut at 58 has lost two of them. A row of 3 pixels is 6 bytes padded to 8, which
// makes 16 for the two rows.
const Bytes BitFields16 = test::assembleBmp(
    {"", HeaderKind::Info, 16, test::BiBitFields, false, Masks565}, 3, 2, {}, Bytes(16, 0));

// A damaged file with the whole message it must give.
struct ErrorCase {
  const char* name;
  Bytes file;
  const char* message;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

// The table is run twice, through decodeBmp and further down through readBmp, to keep the messages
// of the two the same.
class BmpErrors : public ::testing::TestWithParam<ErrorCase> {};

// errorOf gives back the text of the Error, so a file that decodes without one fails the
// comparison too.
TEST_P(BmpErrors, AreRefusedWithTheirReason) {
  EXPECT_EQ(test::errorOf([&] { decodeBmp(GetParam().file); }), GetParam().message);
}

// Some cases sit right at a limit. 8193 x 8193 is 67,125,249 pixels, just over 64 * 1024 * 1024 =
// 67,108,864, with both sides still allowed. The height 0x80000000 is the one negative value
// without a positive counterpart in 32 bits. Mask 0x0015 is binary 10101, hence the gap, and
// 0x0FE0 shares bit 0x0800 with red. The delta to the top moves up 4 rows in a picture of 3. The
// stream of 65536 deltas of zero moves nowhere and has to end as truncated.
INSTANTIATE_TEST_SUITE_P(
    All, BmpErrors,
    ::testing::Values(
        ErrorCase{"NotBm", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, "Wrong image format"},
        ErrorCase{"OneByte", {'B'}, "Wrong image format"},
        ErrorCase{"Ba", {'B', 'A', 0, 0, 0, 0}, "Wrong image format"},
        ErrorCase{"BmOnly", {'B', 'M'}, "Damaged BMP file: truncated header"},
        ErrorCase{"HeaderSizeCut", prefix(Info8, 17), "Damaged BMP file: truncated header"},
        ErrorCase{"HeaderCut", prefix(Info8, 40), "Damaged BMP file: truncated header"},
        ErrorCase{"BitFieldMasksCut", prefix(BitFields16, 58),
                  "Damaged BMP file: truncated header"},
        ErrorCase{"HeaderSize66", with32(Info8, HeaderSizeAt, 66),
                  "Unsupported BMP header size: 66"},
        ErrorCase{"Planes2", with16(Info8, PlanesAt, 2), "Damaged BMP file: plane count is not 1"},
        ErrorCase{"WidthZero", with32(Info8, WidthAt, 0),
                  "Damaged BMP file: width is not positive"},
        ErrorCase{"WidthNegative", with32(Info8, WidthAt, std::uint32_t(-13)),
                  "Damaged BMP file: width is not positive"},
        ErrorCase{"HeightZero", with32(Info8, HeightAt, 0), "Damaged BMP file: height is zero"},
        ErrorCase{"Width16385", with32(Info8, WidthAt, 16385), "BMP picture too large"},
        ErrorCase{"TopDownHeight16385", with32(Info8, HeightAt, std::uint32_t(-16385)),
                  "BMP picture too large"},
        ErrorCase{"HeightMostNegative", with32(Info8, HeightAt, 0x80000000u),
                  "BMP picture too large"},
        ErrorCase{"Over64MegaPixels", with32(with32(Info8, WidthAt, 8193), HeightAt, 8193),
                  "BMP picture too large"},
        ErrorCase{"CoreFourGigaPixels", with16(with16(Core8, 18, 0xFFFF), 20, 0xFFFF),
                  "BMP picture too large"},
        ErrorCase{"Bits2", with16(Info8, BitsAt, 2), "Unsupported BMP bit depth: 2"},
        ErrorCase{"Bits64", with16(Info8, BitsAt, 64), "Unsupported BMP bit depth: 64"},
        ErrorCase{"Bits0", with16(Info8, BitsAt, 0), "Unsupported BMP bit depth: 0"},
        ErrorCase{"Jpeg", with32(Info8, CompressionAt, 4), "Unsupported BMP compression: JPEG"},
        ErrorCase{"Png", with32(Info8, CompressionAt, 5), "Unsupported BMP compression: PNG"},
        ErrorCase{"Cmyk", with32(Info8, CompressionAt, 11), "Unsupported BMP compression: CMYK"},
        ErrorCase{"Compression7", with32(Info8, CompressionAt, 7),
                  "Unsupported BMP compression: 7"},
        ErrorCase{"Os2Huffman", with32(Os2, CompressionAt, 3),
                  "Unsupported BMP compression: Huffman 1D"},
        ErrorCase{"Os2Rle24", with32(Os2, CompressionAt, 4), "Unsupported BMP compression: RLE24"},
        ErrorCase{"Rle4On8Bits", with32(Info8, CompressionAt, 2),
                  "Damaged BMP file: compression does not match the bit depth"},
        ErrorCase{"BitFieldsOn24Bits", with32(Info24, CompressionAt, 3),
                  "Damaged BMP file: compression does not match the bit depth"},
        ErrorCase{"TopDownRle", with32(Rle8, HeightAt, std::uint32_t(-7)),
                  "Damaged BMP file: top-down RLE picture"},
        ErrorCase{"MaskEmpty", with32(BitFields16, MasksAt + 8, 0),
                  "Damaged BMP file: colour mask empty"},
        ErrorCase{"MaskWiderThanPixel", with32(BitFields16, MasksAt, 0x1F800),
                  "Damaged BMP file: colour mask wider than the pixel"},
        ErrorCase{"MaskWithGap", with32(BitFields16, MasksAt + 8, 0x0015),
                  "Damaged BMP file: colour mask not contiguous"},
        ErrorCase{"MasksOverlap", with32(BitFields16, MasksAt + 4, 0x0FE0),
                  "Damaged BMP file: colour masks overlap"},
        ErrorCase{"PixelsAtZero", with32(Info8, PixelsAt, 0),
                  "Damaged BMP file: pixel data offset inside the header"},
        ErrorCase{"PixelsInsidePalette", with32(Info8, PixelsAt, 60),
                  "Damaged BMP file: palette does not fit before the pixel data"},
        ErrorCase{"PixelsPastTheEnd", with32(Info8, PixelsAt, 0xFFFFFFFF),
                  "Damaged BMP file: pixel data offset past the end of the file"},
        ErrorCase{"ColourCountHuge", with32(Info8, ColoursAt, 0xFFFFFFFF),
                  "Damaged BMP file: palette does not fit before the pixel data"},
        ErrorCase{"NoRoomForPalette", with32(with32(Info8, ColoursAt, 0), PixelsAt, 54),
                  "Damaged BMP file: palette missing"},
        ErrorCase{"IndexBeyondPalette", with32(Info8, ColoursAt, 2),
                  "Damaged BMP file: palette index out of range"},
        ErrorCase{"FileSizeFieldTooLarge",
                  with32(Info8, FileSizeAt, std::uint32_t(Info8.size() + 1)),
                  "Damaged BMP file: file size field larger than the file"},
        ErrorCase{"ImageSizeFieldTooLarge", with32(Info8, ImageSizeAt, 0xFFFFFFF0),
                  "Damaged BMP file: image size field larger than the file"},
        ErrorCase{"PixelsTruncated", cut(Info8, 4), "Damaged BMP file: pixel data truncated"},
        ErrorCase{"RleRunPastRowEnd", rleFile(8, {0x05, 0x01, 0x00, 0x01}),
                  "Damaged BMP file: RLE data past the picture"},
        ErrorCase{"RleAbsolutePastRowEnd",
                  rleFile(4, {0x00, 0x05, 0x12, 0x31, 0x20, 0x00, 0x00, 0x01}),
                  "Damaged BMP file: RLE data past the picture"},
        ErrorCase{"RleDeltaPastRightEdge", rleFile(8, {0x00, 0x02, 0x05, 0x00, 0x00, 0x01}),
                  "Damaged BMP file: RLE data past the picture"},
        ErrorCase{"RleDeltaPastTop", rleFile(8, {0x00, 0x02, 0x00, 0x04, 0x00, 0x01}),
                  "Damaged BMP file: RLE data past the picture"},
        ErrorCase{"RlePixelAboveTopRow", rleFile(8, {0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x00, 0x01}),
                  "Damaged BMP file: RLE data past the picture"},
        ErrorCase{"RleEndOfLineAboveTopRow", rleFile(8, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01}),
                  "Damaged BMP file: RLE data past the picture"},
        ErrorCase{"RleStopsInsidePicture", rleFile(8, {0x02, 0x01, 0x00, 0x00}),
                  "Damaged BMP file: RLE data truncated"},
        ErrorCase{"RleOnlyEmptyDeltasNeverEnding",
                  rleFile(8, repeated({0x00, 0x02, 0x00, 0x00}, 65536)),
                  "Damaged BMP file: RLE data truncated"},
        ErrorCase{"RleOddByteAtEnd", rleFile(8, {0x02, 0x01, 0x00}),
                  "Damaged BMP file: RLE data truncated"},
        ErrorCase{"RleDeltaCut", rleFile(8, {0x00, 0x02, 0x01}),
                  "Damaged BMP file: RLE data truncated"},
        ErrorCase{"RleAbsoluteCut", rleFile(8, {0x00, 0x04, 0x01, 0x02, 0x03}),
                  "Damaged BMP file: RLE data truncated"},
        ErrorCase{"RleIndexBeyondPalette", rleFile(8, {0x01, 0x09, 0x00, 0x01}),
                  "Damaged BMP file: palette index out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// No bytes at all is not a fault, unlike the file of one byte in the table above, which is
// refused.
TEST(BmpDecode, EmptyInputIsAnEmptyPicture) {
  const DecodedPicture p = decodeBmp({});
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
  EXPECT_TRUE(p.pixels.empty());
}

// The density fields are metadata the chain never reads: whatever they hold, the pixels decode.
TEST(BmpDecode, AnyPixelDensityDecodesToTheSamePixels) {
  // Covers uneven pairs, zero, negative values and both ends of the 32-bit range.
  const std::pair<std::int32_t, std::int32_t> densities[] = {
      {1, 2835}, {2835, 1}, {30000000, 3}, {0, 0}, {-1, -2835},
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}};
  for (const auto& [x, y] : densities) {
    // The cast to unsigned keeps the bits of a negative density, so -1 is written as four bytes of
    // 0xFF.
    const Bytes file = with32(with32(Info8, DensityXAt, std::uint32_t(x)), DensityYAt, std::uint32_t(y));
    EXPECT_EQ(decodeBmp(file).pixels, referencePicture(8).bgr()) << x << " x " << y;
  }
}

// The 13 bytes of the last row may end the file; with one byte fewer it is refused, as the
// PixelsTruncated case shows. Both size fields are changed to suit the shorter file, so that they
// cannot be the reason for a refusal.
TEST(BmpDecode, LastRowMayLackItsPaddingButNotItsPixels) {
  // 13 pixels of 8 bits: 3 padding bytes after the last row stored.
  const Bytes shortened = with32(cut(Info8, 3), ImageSizeAt, 0);
  const DecodedPicture p =
      decodeBmp(with32(shortened, FileSizeAt, std::uint32_t(shortened.size())));
  EXPECT_EQ(p.pixels, referencePicture(8).bgr());
}

TEST(BmpDecode, ImpliedPaletteMayBeShorterThanTheBitDepthAllows) {
  // A core header declares no count: the entries before the pixels are the palette, and an
  // index beyond them is refused rather than read from the pixel data.
  IndexedPicture p = referencePicture(4);
  // Four bits would allow 16 entries, while the picture brings 12, then 8, then 2.
  const BmpVariant core{"", HeaderKind::Core, 4};
  EXPECT_EQ(decodeBmp(test::writeVariant(core, p)).pixels, p.bgr());
  p.palette.resize(8);
  // Brings the indexes into the range of the 8 entries left, so this shorter palette is still
  // enough.
  for (auto& index : p.indices) index %= 8;
  EXPECT_EQ(decodeBmp(test::writeVariant(core, p)).pixels, p.bgr());
  // The indexes still run up to 7, so with 2 entries some of them point past the palette.
  p.palette.resize(2);
  EXPECT_EQ(test::errorOf([&] { decodeBmp(test::writeVariant(core, p)); }),
            "Damaged BMP file: palette index out of range");
}

// Reads `file` as a picture file is read; `handedOut` tells how many bytes were read.
struct BoundedRead {
  // The size declared in the header, which is filled in even when the picture is too large to be
  // decoded and stays empty.
  PictureSize size;
  DecodedPicture picture;
  std::uint64_t handedOut = 0;
};
// Runs readBmp on a source that counts. The limit applies to the sides of the picture; by default
// it is the loader's own.
BoundedRead readAsFarAsNeeded(const Bytes& file, std::int64_t maxDecodedSide = MaxPictureSide) {
  MemoryByteSource source(file);
  BoundedRead result;
  ByteBuffer bytes;
  result.size = readBmp(source, maxDecodedSide, bytes, result.picture);
  result.handedOut = source.handedOut();
  return result;
}

// The filler is not zero, so that bytes taken for pixels or codes by mistake would show.
Bytes followedBy(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() + count, 0xA5);
  return bytes;
}

// Bytes after the pixel data are never read, however many there are, but for a short tail.
TEST_P(BmpVariants, ReadAsFarAsNeededGivesTheSamePictureAndReadsNoFurther) {
  // The second file has a megabyte behind the picture, yet it is held to the same bound as the
  // first: the length of the good file and the short tail.
  const Bytes good = writeReference(GetParam());
  for (const Bytes& file : {good, followedBy(good, 1 << 20)}) {
    const BoundedRead read = readAsFarAsNeeded(file);
    EXPECT_EQ(read.picture.pixels, decodeBmp(good).pixels);
    EXPECT_EQ(read.size.width, 13);
    EXPECT_EQ(read.size.height, 7);
    EXPECT_LE(read.handedOut, good.size() + BmpTailBytes);
  }
}

TEST_P(BmpErrors, AreRefusedAlikeWhenReadAsFarAsNeeded) {
  const std::string message = GetParam().message;
  // A picture that is too large makes decodeBmp fail, while readBmp may report its size and
  // return; errorOf then gives "<no error>".
  const std::string bounded = test::errorOf([&] { readAsFarAsNeeded(GetParam().file); });
  // A picture beyond the loader's limits is only sized, unless its header is damaged too.
  if (message == "BMP picture too large")
    EXPECT_TRUE(bounded == "<no error>" || bounded.starts_with("Damaged BMP file")) << bounded;
  else
    EXPECT_EQ(bounded, message);
}

TEST(BmpRead, APictureBeyondTheDecodingLimitIsSizedFromItsHeaderAlone) {
  // 64-odd bytes of RLE whose end code comes at once, declaring 16384 x 4096.
  const Bytes huge = with32(with32(rleFile(8, {0x00, 0x01}), WidthAt, 16384), HeightAt, 4096);
  // The limit counts as allowed: the picture 13 wide is decoded at 13 and only sized at 12.
  const struct {
    const char* name;
    Bytes file;
    std::int64_t limit;
    PictureSize size;
    bool decoded;
  } cases[] = {
      {"RLE far beyond the chain's limit", huge, 1600, {16384, 4096}, false},
      {"beyond the loader's limit", with32(huge, WidthAt, 16385), MaxPictureSide, {16385, 4096}, false},
      {"one pixel wider than the limit", Info24, 12, {13, 7}, false},
      {"at the limit", Info24, 13, {13, 7}, true},
  };
  for (const auto& c : cases) {
    const BoundedRead read = readAsFarAsNeeded(c.file, c.limit);
    EXPECT_EQ(std::pair(read.size.width, read.size.height), std::pair(c.size.width, c.size.height))
        << c.name;
    // A picture that is only sized leaves the output untouched, at width 0 and without pixels; its
    // size comes back through the return value.
    EXPECT_EQ(read.picture.width, c.decoded ? c.size.width : 0) << c.name;
    EXPECT_EQ(read.picture.pixels.empty(), !c.decoded) << c.name;
    if (!c.decoded) {
      // The size must come out of the first block that is read, without a look at the palette or
      // the pixels.
      EXPECT_LE(read.handedOut, BmpHeaderBytes) << c.name;
    }
  }
}

// A megabyte without the BMP signature must be refused from its first block, since reading the
// rest could not change the answer.
TEST(BmpRead, DecidesFromTheFirstBytesAndPassesOverAGapBeforeThePixels) {
  const Bytes notBmp(1 << 20, 0);
  MemoryByteSource source(notBmp);
  ByteBuffer bytes;
  DecodedPicture picture;
  EXPECT_EQ(test::errorOf([&] { readBmp(source, MaxPictureSide, bytes, picture); }),
            "Wrong image format");
  EXPECT_LE(source.handedOut(), BmpHeaderBytes);
  EXPECT_EQ(readAsFarAsNeeded({}).size.width, 0);

  // A megabyte between the palette and the pixels of the 8-bit picture is never read.
  const std::size_t pixelsAt = Info8[PixelsAt] | Info8[PixelsAt + 1] << 8;
  // Headers and palette first, then the gap of zeros, then the pixel data. The offset and the file
  // size are corrected last, when the final length is known.
  Bytes gapped(Info8.begin(), Info8.begin() + std::ptrdiff_t(pixelsAt));
  gapped.resize(pixelsAt + (1 << 20), 0);
  gapped.insert(gapped.end(), Info8.begin() + std::ptrdiff_t(pixelsAt), Info8.end());
  gapped = with32(with32(gapped, PixelsAt, std::uint32_t(pixelsAt + (1 << 20))), FileSizeAt,
                  std::uint32_t(gapped.size()));
  const BoundedRead read = readAsFarAsNeeded(gapped);
  EXPECT_EQ(read.picture.pixels, referencePicture(8).bgr());
  // The bound is reckoned from the file without the gap, so reading even a small part of the
  // megabyte beyond the tail would break it.
  EXPECT_LE(read.handedOut, Info8.size() + BmpTailBytes);
}

// Where only the green of a 24-bit file's rows is wanted, each band of rows is read at its
// offset by the thread that hands it on: the rows are the whole read's, every row once; a
// file that has lost bytes since its size was taken, or a failing read, is an error.
TEST(BmpRead, BandsReadAtTheirOffsetsGiveEveryRowOnce) {
  // A source in memory that can be told to misreport its size or to fail, the two troubles a file
  // on disk can meet after it has been opened.
  struct Source : MemoryByteSource {
    using MemoryByteSource::MemoryByteSource;
    std::uint64_t claimed = 0;  // more than the bytes held: the file has lost its end since
    bool failing = false;
    std::uint64_t size() const override { return claimed != 0 ? claimed : MemoryByteSource::size(); }
    // An empty optional stands for a read that failed, as opposed to one that reached the end of
    // the data.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* to, std::size_t count) override {
      if (failing) return std::nullopt;
      return MemoryByteSource::readAt(offset, to, count);
    }
    // Must throw and not return; its text has to reach the caller unchanged, as the last check of
    // this test expects.
    [[noreturn]] void readFailed() const override { throw Error("the disk failed"); }
  };
  // Each row starts 10 steps on from the one before, counting modulo 256, so no two of the 53 rows
  // are alike and a misplaced row shows. A row is 111 bytes and is stored as 112.
  std::vector<std::uint8_t> pixels(std::size_t(37) * 53 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7 + i / 111);
  const std::vector<Bytes> files = {encodeBmp24(37, 53, pixels.data()),
                                    writeReference({"Info24TopDown", HeaderKind::Info, 24, test::BiRgb, true})};
  for (const Bytes& file : files) {
    const DecodedPicture whole = decodeBmp(file);
    // Reads a file through the row callback and returns one green value per pixel. It is used for
    // the sound file and for both kinds of failure, where the Error passes through it to errorOf.
    const auto readGreen = [&](Source& source) {
      // -1 marks a pixel not told yet; a green value lies in 0 to 255, so neither mark can be
      // mistaken for one.
      std::vector<int> green(std::size_t(whole.width) * whole.height, -1);
      ByteBuffer bytes;
      DecodedPicture picture;
      // firstRow is the place of row 0 of the picture, and y counts from the top of the picture
      // and not from that of the band. The step is signed, so that rows can be walked in either
      // direction of storage. The + 1 picks the green out of blue, green, red.
      readBmp(source, MaxPictureSide, bytes, picture,
              [&](const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int width, int yBegin, int yEnd) {
                for (int y = yBegin; y < yEnd; ++y)
                  for (int x = 0; x < width; ++x) {
                    // Bands may come on different threads; they need no lock because each row
                    // belongs to one band and so has its own cells.
                    int& cell = green[std::size_t(y) * width + x];
                    cell = cell == -1 ? firstRow[y * rowStep + x * 3 + 1] : -2;  // -2: told twice
                  }
              },
              false);
      // The rows go to the callback alone and the picture keeps no pixels.
      EXPECT_TRUE(picture.pixels.empty());
      return green;
    };
    Source source(file);
    const std::vector<int> green = readGreen(source);
    for (std::size_t i = 0; i < green.size(); ++i)
      ASSERT_EQ(green[i], whole.pixels[i * 3 + 1]) << whole.width << " x " << whole.height << " at " << i;

    // 50 bytes are less than one row of the first file, whose rows take 112, and more than one of
    // the second, whose rows take 40.
    const Bytes cutShort(file.begin(), file.end() - 50);
    Source shrunk(cutShort);
    // The size taken at the start still fits the header, so the loss can be found only when a band
    // comes back short.
    shrunk.claimed = file.size();
    EXPECT_EQ(test::errorOf([&] { readGreen(shrunk); }), "Damaged BMP file: pixel data truncated");
    Source failing(file);
    failing.failing = true;
    EXPECT_EQ(test::errorOf([&] { readGreen(failing); }), "the disk failed");
  }
}

TEST(BmpRead, AnRleStreamIsReadNoFurtherThanAnyPictureOfItsSizeNeeds) {
  // No size field: the stream could run to the end of the file, but a 4 x 3 picture needs
  // no more than a few kilobytes of codes.
  const Bytes file = followedBy(with32(rleFile(8, {0x04, 0x01, 0x00, 0x01}), ImageSizeAt, 0), 1 << 20);
  const BoundedRead read = readAsFarAsNeeded(file);
  // The width shows that the picture was decoded and not just sized, so the small number of bytes
  // below is that of a whole decoding.
  EXPECT_EQ(read.picture.width, 4);
  EXPECT_LT(read.handedOut, 4 * BmpTailBytes);
}

// The public BMP suite: good files decode, bad files are refused, questionable ones either.
class BmpSuite : public ::testing::Test {
 protected:
  // The folder of the test data comes from a macro that the build has to define.
  const std::filesystem::path root = std::filesystem::path(MEROVAC_TESTDATA_DIR) / "bmpsuite";
  // A name that cannot be opened gives no bytes, which decodeBmp turns into an empty picture and
  // not into an Error.
  Bytes bytesOf(const std::string& name) const {
    std::ifstream in(root / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  DecodedPicture load(const std::string& name) const { return decodeBmp(bytesOf(name)); }
  // Sorted because a directory is listed in no fixed order; the folder stays in front of the name,
  // as the expected tables have it.
  std::vector<std::string> filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder))
      names.push_back(folder + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // "g/pal1.bmp | 1086 | INFO(v3)(40) | 127x64 | ..." gives {"g/pal1.bmp", {127, 64}}.
  std::map<std::string, std::pair<int, int>> indexedSizes() const {
    std::map<std::string, std::pair<int, int>> sizes;
    std::ifstream index(root / "INDEX.txt");
    for (std::string line; std::getline(index, line);) {
      std::vector<std::string> fields;
      std::stringstream columns(line);
      // Leading blanks are dropped. A column of blanks gives npos, which min turns into the
      // length, so substr returns an empty text and does not throw.
      for (std::string field; std::getline(columns, field, '|');)
        fields.push_back(field.substr(std::min(field.size(), field.find_first_not_of(' '))));
      // Passes over headings, short lines and the files of the other folders.
      if (fields.size() < 4 || fields[0].rfind("g/", 0) != 0) continue;
      int width = 0, height = 0;
      char x = 0;
      // Reads "127x64" as a number, one character and a number.
      std::stringstream(fields[3]) >> width >> x >> height;
      // The name ends at its first blank. A negative height marks top-down rows, while the decoder
      // reports the height without a sign.
      sizes[fields[0].substr(0, fields[0].find(' '))] = {width, std::abs(height)};
    }
    return sizes;
  }
};

TEST_F(BmpSuite, EveryGoodFileDecodesAtItsIndexedSize) {
  const auto sizes = indexedSizes();
  const auto names = filesIn("g");
  // Equal counts, together with the lookup in the loop, mean that the folder and the index name
  // the same files: one missing on either side fails.
  ASSERT_EQ(names.size(), sizes.size());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    DecodedPicture p;
    ASSERT_NO_THROW(p = load(name));
    ASSERT_TRUE(sizes.contains(name));
    EXPECT_EQ(std::pair(p.width, p.height), sizes.at(name));
  }
}

TEST_F(BmpSuite, GoodFilesOfOnePictureDecodeAlike) {
  // The files of a group hold one picture in different forms, such as other headers, RLE or
  // top-down rows, and are compared with the first of the group byte by byte.
  const std::vector<std::vector<std::string>> groups = {
      {"rgb24", "rgb24pal", "rgb32", "rgb32bf", "rgb32bfdef"},
      {"pal8", "pal8-0", "pal8os2", "pal8rle", "pal8topdown", "pal8v4", "pal8v5"},
      {"pal4", "pal4rle"},
      {"pal1", "pal1wb"},
      {"rgb16", "rgb16bfdef"},
      {"rgb16-565", "rgb16-565pal"}};
  for (const auto& group : groups) {
    const DecodedPicture first = load("g/" + group[0] + ".bmp");
    for (const std::string& other : group)
      EXPECT_EQ(load("g/" + other + ".bmp").pixels, first.pixels) << other << " vs " << group[0];
  }
}

TEST_F(BmpSuite, SixteenBitFilesAreTheTrueColourPictureWithinRounding) {
  // Scaling by rounding keeps every channel within half a step of the 24-bit original
  // (255/31/2 for 5 bits, 255/63/2 for 6), and the whitest colour is full white.
  const DecodedPicture truth = load("g/rgb24.bmp");
  // Green has its own bound because 5-6-5 gives it a sixth bit: half a step is 4.1 with five bits
  // and 2.0 with six.
  for (const auto& [name, greenStep] : {std::pair{"g/rgb16.bmp", 4}, {"g/rgb16-565.bmp", 2}}) {
    const DecodedPicture p = load(name);
    ASSERT_EQ(p.pixels.size(), truth.pixels.size());
    // One maximum per channel, in the order blue, green, red, found by the remainder of the byte's
    // index.
    int worst[3] = {0, 0, 0};
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
      worst[i % 3] = std::max(worst[i % 3], std::abs(int(p.pixels[i]) - int(truth.pixels[i])));
    EXPECT_LE(worst[0], 4) << name;
    EXPECT_LE(worst[1], greenStep) << name;
    EXPECT_LE(worst[2], 4) << name;
    // Cutting five bits back by a plain shift would end at 248, which this check would catch.
    EXPECT_EQ(*std::max_element(p.pixels.begin(), p.pixels.end()), 255) << name;
  }
}

TEST_F(BmpSuite, EveryBadFileIsRefusedForItsFault) {
  // One message for each refused file of the folder, so that a file refused for another reason
  // than its own fault does not pass.
  const std::map<std::string, std::string> expected = {
      {"b/badbitcount.bmp", "Unsupported BMP bit depth: 30000"},
      {"b/badbitssize.bmp", "Damaged BMP file: image size field larger than the file"},
      {"b/badfilesize.bmp", "Damaged BMP file: file size field larger than the file"},
      {"b/badheadersize.bmp", "Unsupported BMP header size: 66"},
      {"b/badpalettesize.bmp", "Damaged BMP file: palette does not fit before the pixel data"},
      {"b/badplanes.bmp", "Damaged BMP file: plane count is not 1"},
      {"b/badrle.bmp", "Damaged BMP file: RLE data past the picture"},
      {"b/badrle4.bmp", "Damaged BMP file: RLE data past the picture"},
      {"b/badrle4bis.bmp", "Damaged BMP file: RLE data past the picture"},
      {"b/badrle4ter.bmp", "Damaged BMP file: RLE data past the picture"},
      {"b/badrlebis.bmp", "Damaged BMP file: RLE data past the picture"},
      {"b/badrleter.bmp", "Damaged BMP file: RLE data past the picture"},
      {"b/badwidth.bmp", "Damaged BMP file: width is not positive"},
      {"b/pal8badindex.bmp", "Damaged BMP file: palette index out of range"},
      {"b/reallybig.bmp", "BMP picture too large"},
      {"b/rgb16-880.bmp", "Damaged BMP file: colour mask empty"},
      {"b/rletopdown.bmp", "Damaged BMP file: top-down RLE picture"},
      {"b/shortfile.bmp", "Damaged BMP file: pixel data truncated"}};
  // The suite's two files of unusual pixel density are sound pictures to this loader.
  const std::set<std::string> sound = {"b/baddens1.bmp", "b/baddens2.bmp"};
  const auto names = filesIn("b");
  // A file added to the folder fails here until it is entered in one of the two tables.
  EXPECT_EQ(names.size(), expected.size() + sound.size());
  for (const std::string& name : names) {
    if (sound.contains(name)) {
      EXPECT_EQ(load(name).pixels, load("g/pal1.bmp").pixels) << name;
      continue;
    }
    ASSERT_TRUE(expected.contains(name)) << name;
    EXPECT_EQ(test::errorOf([&] { load(name); }), expected.at(name)) << name;
  }
  // This file lies outside the folder of bad files and so is checked on its own.
  EXPECT_EQ(test::errorOf([&] { load("x/ba-bm.bmp"); }), "Wrong image format");
}

// For these files either outcome will do, but a decoded picture must have pixels to match its
// size, and an exception other than Error still fails the test.
TEST_F(BmpSuite, QuestionableFilesDecodeOrFailWithAnError) {
  for (const std::string& name : filesIn("q")) {
    try {
      const DecodedPicture p = load(name);
      EXPECT_EQ(p.pixels.size(), std::size_t(p.width) * p.height * 3) << name;
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace merovac
