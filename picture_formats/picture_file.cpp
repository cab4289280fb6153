/*
 * Tells picture formats apart by their first bytes, passes the data to the matching decoder and
 * can shrink the result by a whole-number bin. Reading a file and decoding bytes in memory share
 * one decode step, but only the file reader splits a page number off the name, bins and reports
 * rows. The decoder gets a side limit enlarged by the bin, so the limit the caller gave applies to
 * the binned picture.
 */
#include "picture_formats/picture_file.hpp"

#include <algorithm>
#include <filesystem>

#include "picture_formats/decoders.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

enum class Format { Empty, Bmp, Png, Jpeg, Tiff, Other };

Format formatOf(std::span<const std::uint8_t> head) {
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (head.empty()) return Format::Empty;
  if (starts({'B', 'M'})) return Format::Bmp;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return Format::Png;
  if (starts({0xFF, 0xD8, 0xFF})) return Format::Jpeg;
  // TIFF in either byte order: 42 marks the classic layout, 43 BigTIFF.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
      starts({'M', 'M', 0, 43}))
    return Format::Tiff;
  return Format::Other;
}

// The nearest integer to sum / count, halves to even.
std::uint8_t roundedMean(unsigned sum, unsigned count) {
  // With a count of 4, a sum of 10 gives 2 rest 2, a tie that stays at the even 2; a sum of 14
  // gives 3 rest 2, a tie that goes up to 4.
  unsigned mean = sum / count;
  const unsigned twice = 2 * (sum % count);
  if (twice > count || (twice == count && mean % 2 == 1)) ++mean;
  return std::uint8_t(mean);
}

void binPicture(DecodedPicture& picture, int k) {
  // Integer division drops the leftovers: 7 x 5 pixels with k = 2 become 3 x 2.
  const int width = picture.width / k;
  const int height = picture.height / k;
  const std::size_t rowBytes = std::size_t(picture.width) * 3;
  // Each binned pixel is written after every source row it reads, so the picture's own
  // storage holds the result.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < k; ++dy)
          for (int dx = 0; dx < k; ++dx)
            sum += picture.pixels[std::size_t(y * k + dy) * rowBytes + std::size_t(x * k + dx) * 3 + c];
        // The target never lies past the first source byte of the same pixel and channel (for x =
        // 1, y = 0, k = 2: pixel 1 against pixel 2), so nothing still to be read is overwritten.
        picture.pixels[(std::size_t(y) * width + x) * 3 + c] = roundedMean(sum, unsigned(k * k));
      }
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(std::size_t(width) * height * 3);
}

// Decodes one picture of a file whose first bytes are `head`, from `source` read from its
// start; a BMP file's rows are told of to rowsDecoded as readBmp does.
BmpSize decode(Format format, std::span<const std::uint8_t> head, BmpSource& source,
               const formats::TiffInput& tiff, int page, std::int64_t maxDecodedSide,
               ByteBuffer& bytes, DecodedPicture& picture, PictureFileFacts& facts,
               const RowsDecoded& rowsDecoded = {}, bool pixelsWanted = true) {
  if (format == Format::Other) throw Error("Wrong image format");
  // Only a TIFF has further pages, so page 2 of any other format is refused before decoding.
  if (format != Format::Tiff && page != 1) throw Error("Wrong image format");
  // An empty file goes the BMP way instead of being refused as an unknown format.
  if (format == Format::Empty || format == Format::Bmp) {
    facts.scale = bmpScale(head);
    return readBmp(source, maxDecodedSide, bytes, picture, rowsDecoded, pixelsWanted);
  }
#if MEROVAC_MICROSCOPE_FORMATS
  switch (format) {
    case Format::Png:
      return formats::readPng(source, maxDecodedSide, picture);
    case Format::Jpeg:
      return formats::readJpeg(source, maxDecodedSide, picture);
    // Only TIFF arrives here, as the other formats have returned or thrown above.
    default:
      return formats::readTiff(tiff, page, maxDecodedSide, picture, facts.scale);
  }
#else
  (void)tiff;
  const char* formatName = format == Format::Png ? "PNG" : format == Format::Jpeg ? "JPEG" : "TIFF";
  throw Error(std::string(formatName) +
              " pictures are not read by this build of the program, only BMP ones");
#endif
}

// formatOf looks at no more than 8 of these bytes; bmpScale is given them all.
constexpr std::size_t headBytes = 64;

}  // namespace

bool readsMicroscopeFormats() { return MEROVAC_MICROSCOPE_FORMATS; }

PagedFile pagedFile(const std::string& name) {
  std::error_code error;
  const std::size_t hash = name.rfind('#');
  // An existing file whose own name contains '#' wins over the page reading. The error_code
  // overload does not throw, and a failed check counts as no such file.
  if (hash == std::string::npos || std::filesystem::exists(pathFromUtf8(name), error))
    return {name, 1};
  const std::string digits = name.substr(hash + 1);
  // Six digits at most keep std::stoi within int, and refusing a leading zero rules out page 0:
  // `a.tif#2` is page 2 of `a.tif`, while `a.tif#02` stays a plain file name.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits[0] == '0')
    return {name, 1};
  return {name.substr(0, hash), std::stoi(digits)};
}

std::string pageName(const std::string& path, int page, int pages) {
  return pages == 1 ? path : path + "#" + std::to_string(page);
}

// An Error while opening or counting is swallowed and gives 1, so the caller still goes on to read
// the file and meets the error there.
int picturePages(const std::string& path) {
  try {
    ByteBuffer head;
    FileSource(path).read(head, headBytes);
    if (formatOf(head) != Format::Tiff || !readsMicroscopeFormats()) return 1;
#if MEROVAC_MICROSCOPE_FORMATS
    return formats::tiffPages({path, {}});
#endif
  } catch (const Error&) {
  }
  return 1;
}

BmpSize PictureFileReader::read(const std::string& path, std::int64_t maxDecodedSide,
                                ByteBuffer& bytes, DecodedPicture& picture,
                                const RowsDecoded& rowsDecoded, bool pixelsWanted) {
  // Facts and pixels are cleared before anything can throw, so a failed read leaves none of the
  // previous picture's.
  facts_ = {};
  picture.width = picture.height = 0;
  picture.pixels.clear();
  const PagedFile paged = pagedFile(path);
  ByteBuffer head;
  FileSource(paged.file).read(head, headBytes);
  // A second source, because the decoder must start at the first byte and the one above has
  // already read the head.
  FileSource source(paged.file);
  // The bin's leftover rows and columns are decoded too.
  const std::int64_t decodedSide =
      maxDecodedSide > MaxBmpSide / bin_ ? MaxBmpSide : maxDecodedSide * bin_ + (bin_ - 1);
  // A BMP file's rows are told of as they are decoded; the rest once they are binned.
  const Format format = formatOf(head);
  // With a bin the decoded rows are not the final ones, so they must not be reported during
  // decoding.
  const bool rowsAsDecoded = bin_ == 1 && (format == Format::Bmp || format == Format::Empty);
  // With bin 2 and a limit of 1000 the decoder accepts sides up to 2001, which bin to 1000. Pixels
  // are decoded even when unwanted if the rows are told afterwards, since binning and tellAllRows
  // work from them.
  const BmpSize size = decode(format, head, source, {paged.file, {}}, paged.page, decodedSide,
                              bytes, picture, facts_, rowsAsDecoded ? rowsDecoded : RowsDecoded{},
                              pixelsWanted || !rowsAsDecoded);
  facts_.fileSize = size;
  // A decoder can return just the size, without pixels, when a side exceeds its limit; there is
  // then nothing to bin.
  if (bin_ != 1 && !picture.pixels.empty()) binPicture(picture, bin_);
  if (!rowsAsDecoded) tellAllRows(picture, rowsDecoded);
  if (bin_ == 1) return size;
  // The caller gets the binned size, such as 1000 x 750 for a file of 2001 x 1500, while facts_
  // keeps the file's own.
  return {size.width / bin_, size.height / bin_};
}

BmpSize decodePictureBytes(std::span<const std::uint8_t> bytes, int page,
                           std::int64_t maxDecodedSide, DecodedPicture& picture,
                           PictureFileFacts& facts) {
  facts = {};
  MemoryBmpSource source(bytes);
  ByteBuffer kept;
  // The format is judged from as many bytes as a file read would use, but decode receives the
  // whole span as its head.
  facts.fileSize = decode(formatOf(bytes.first(std::min(bytes.size(), headBytes))), bytes, source,
                          {{}, bytes}, page, maxDecodedSide, kept, picture, facts);
  return facts.fileSize;
}

}  // namespace merovac
