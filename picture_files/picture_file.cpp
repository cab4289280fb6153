/*
 * Turns a picture name into decoded pixels. PictureFileReader::read takes the picture held in
 * memory if the name matches it; otherwise it resolves the name to a file and page, recognises the
 * format by the first bytes and calls that format's reader. Binning follows, and then the rows are
 * told of, unless the reader did so while decoding. nameFile and holdPicture change what later
 * reads of one name give. decodePictureBytes runs the same decoding over memory, without binning.
 */
#include "picture_files/picture_file.hpp"

#include <algorithm>
#include <filesystem>

#include "picture_files/decoders.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

// The nearest integer to sum / count, halves to even.
std::uint8_t roundedMean(unsigned sum, unsigned count) {
  unsigned mean = sum / count;
  // Comparing twice the remainder with count finds halves without fractions. With count 4, a sum
  // of 10 is 2.5 and stays at the even 2, while 14 is 3.5 and goes up to 4.
  const unsigned twice = 2 * (sum % count);
  if (twice > count || (twice == count && mean % 2 == 1)) ++mean;
  return std::uint8_t(mean);
}

void binPicture(DecodedPicture& picture, int k) {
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
        // This index is never beyond the block's own first byte, and later blocks read only bytes
        // after that one.
        picture.pixels[(std::size_t(y) * width + x) * 3 + c] = roundedMean(sum, unsigned(k * k));
      }
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(std::size_t(width) * height * 3);
}

// The format of a file whose first bytes are `head`, as the reader needs it.
const PictureFormat& formatToRead(std::span<const std::uint8_t> head) {
  // An empty file does not fail here, because formatOfHead answers BMP for it.
  const PictureFormat* format = formatOfHead(head);
  if (!format) throw Error("Wrong image format");
  return *format;
}

// Decodes one picture of a file by the reader of its format.
PictureSize decode(const PictureFormat& format, const PictureInput& input,
                   DecodedPicture& picture, PictureFileFacts& facts) {
  // A format without a page counter has page 1 only. For the others the page number goes to the
  // reader unchecked.
  if (!format.pages && input.page != 1) throw noPage(std::to_string(input.page), input.path, 1);
  if (!format.read)
    throw Error(std::string(format.name) + " pictures are not read by this build of the program, only BMP ones");
  return format.read(input, picture, facts);
}

constexpr std::size_t headBytes = 64;

}  // namespace

PagedFile pagedFile(const std::string& name) {
  // The last "#" separates the page, so "a#b.tif#2" means page 2 of "a#b.tif".
  const std::size_t hash = name.rfind('#');
  if (hash == std::string::npos) return {name};
  const std::string file = name.substr(0, hash);
  const std::string text = name.substr(hash + 1);
  // One leading minus is dropped for the digit check only; text keeps it for the messages.
  const std::string_view digits = std::string_view(text).substr(text.rfind('-', 0) == 0 ? 1 : 0);
  std::error_code error;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
      !std::filesystem::is_regular_file(pathFromUtf8(file), error))
    return {name};
  if (std::filesystem::exists(pathFromUtf8(name), error))
    throw Error(name + " names both a file and page " + text + " of " + file +
                ": rename the file to measure either");
  // Pages are named without leading zeros or signs, and no file has a billion.
  const bool number = text.size() <= 9 && text[0] >= '1' && text[0] <= '9';
  // Nine digits always fit an int. "12" gives page 12; "0", "-1" and "02" give page 0, which read
  // refuses, quoting the text.
  return {file, number ? std::stoi(text) : 0, text};
}

std::string pageName(const std::string& path, int page, int pages) {
  return pages == 1 ? path : path + "#" + std::to_string(page);
}

PagedFile pageOf(const std::string& file, int page, int pages) {
  return {file, page, pages == 1 ? std::string() : std::to_string(page)};
}

void PictureFileReader::nameFile(const std::string& name, PagedFile paged) {
  // Only one name is remembered: emplace on the optional replaces the previous pair.
  named_.emplace(name, std::move(paged));
}

void PictureFileReader::holdPicture(const std::string& name, DecodedPicture picture) {
  held_.emplace(name, std::move(picture));
}

std::int64_t PictureFileReader::decodedSide(std::int64_t maxDecodedSide) const {
  // This is the largest side that still bins down to the limit: with 1000 and a bin of 4 it is
  // 4003, and 4003 / 4 is 1000. Dividing in the test keeps a huge limit from overflowing the
  // product.
  return maxDecodedSide > MaxPictureSide / bin_ ? MaxPictureSide : maxDecodedSide * bin_ + (bin_ - 1);
}

int picturePages(const std::string& path) {
  try {
    ByteBuffer head;
    FileSource source(path);
    source.read(head, headBytes);
    const PictureFormat* format = formatOfHead(head);
    if (!format || !format->pages || !format->read) return 1;
    ByteBuffer kept;
    return format->pages({source, head, path, {}, 1, MaxPictureSide, kept});
  } catch (const Error&) {
  }
  return 1;
}

namespace {
bool sameName(const std::string& a, const std::string& b) {
  // The comparison is of the spelling alone, so "./a.bmp" equals "a.bmp". The disk is not
  // consulted, and a held picture needs no file.
  return pathFromUtf8(a).lexically_normal() == pathFromUtf8(b).lexically_normal();
}
}  // namespace

PagedFile PictureFileReader::pagedOf(const std::string& path) const {
  // A name given to nameFile is not parsed for "#", so it keeps its page even where pagedFile
  // would find it ambiguous.
  return named_ && sameName(named_->first, path) ? named_->second : pagedFile(path);
}

bool PictureFileReader::holds(const std::string& path) const { return held_ && sameName(held_->first, path); }

void PictureFileReader::open(const std::string& path) {
  if (!holds(path)) FileSource{pagedOf(path).file};
}

PictureSize PictureFileReader::read(const std::string& path, std::int64_t maxDecodedSide,
                                    ByteBuffer& bytes, DecodedPicture& picture,
                                    const RowsDecoded& rowsDecoded, bool pixelsWanted) {
  // Clearing comes before anything that can throw, so a failed read leaves neither facts nor
  // pixels of the previous picture.
  facts_ = {};
  picture.width = picture.height = 0;
  picture.pixels.clear();
  const std::int64_t side = decodedSide(maxDecodedSide);
  PictureSize size;
  bool rowsAsDecoded = false;
  if (holds(path)) {
    const DecodedPicture& held = held_->second;
    size = {held.width, held.height};
    if (!held.pixels.empty() && held.width <= side && held.height <= side) {
      picture.width = held.width;
      picture.height = held.height;
      // The pixels are copied, not moved, because the held picture must serve further reads and
      // binning changes the copy in place.
      picture.pixels.assign(held.pixels.begin(), held.pixels.end());
    }
  } else {
    const PagedFile paged = pagedOf(path);
    if (paged.page < 1) throw noPage(paged.pageText, paged.file, picturePages(paged.file));
    ByteBuffer head;
    // The head is read through a source of its own, so that the one passed to the reader still
    // stands at the file's first byte.
    FileSource(paged.file).read(head, headBytes);
    FileSource source(paged.file);
    // Rows are told of as they are decoded where the format's reader does so; the rest once
    // they are binned.
    const PictureFormat& format = formatToRead(head);
    // With binning, rows told of during decoding would be those of the unbinned picture, so
    // telling must wait.
    rowsAsDecoded = bin_ == 1 && format.rowsAsDecoded;
    // Pixels are requested even when the caller does not want them if binning or the later telling
    // of rows has to read them.
    size = decode(format,
                  {source, head, paged.file, {}, paged.page, side, bytes,
                   rowsAsDecoded ? &rowsDecoded : nullptr, pixelsWanted || !rowsAsDecoded},
                  picture, facts_);
  }
  facts_.fileSize = size;
  if (bin_ != 1 && !picture.pixels.empty()) binPicture(picture, bin_);
  if (!rowsAsDecoded) tellAllRows(picture, rowsDecoded);
  if (bin_ == 1) return size;
  // The binned size is returned even when the picture was too large to decode: 1003 x 800 with a
  // bin of 4 gives 250 x 200.
  return {size.width / bin_, size.height / bin_};
}

PictureSize decodePictureBytes(std::span<const std::uint8_t> bytes, int page,
                               std::int64_t maxDecodedSide, DecodedPicture& picture,
                               PictureFileFacts& facts) {
  facts = {};
  MemoryByteSource source(bytes);
  ByteBuffer kept;
  const std::string inMemory;
  // The whole span serves as the head too, since formatOfHead compares only its beginning.
  facts.fileSize = decode(formatToRead(bytes), {source, bytes, inMemory, bytes, page, maxDecodedSide, kept},
                          picture, facts);
  return facts.fileSize;
}

}  // namespace merovac
