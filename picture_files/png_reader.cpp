// PNG pictures through libpng.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "picture_files/decoders.hpp"
#include "platform/error.hpp"

namespace merovac {
namespace {

// What the callbacks share with the reader. libpng leaves its calls by longjmp on an error:
// the frames it jumps over (the guarded calls below and the read callback at its jump)
// hold only objects without destructors.
struct PngInput {
  ByteSource* source = nullptr;
  // A member, not a local of readBytes, whose longjmp would skip a local buffer's destructor.
  ByteBuffer piece;
  char message[256] = {};
};

// The first message wins, so the cause a failed read gave is not replaced by the later "the file
// ends early".
void keepMessage(PngInput& input, const char* text) {
  if (input.message[0] == 0) std::snprintf(input.message, sizeof input.message, "%s", text);
}

// libpng requires that an error handler does not return; the jump lands in whichever guarded call
// below is running.
void onError(png_structp png, png_const_charp text) {
  keepMessage(*static_cast<PngInput*>(png_get_error_ptr(png)), text);
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  bool complete = false;
  // An exception must not pass through libpng's C frames, so it ends here as a message. The jump
  // waits until after the handler, when the exception object is gone.
  try {
    input->piece.clear();
    complete = input->source->read(input->piece, count) == count;
    if (complete) std::memcpy(out, input->piece.data(), count);
  } catch (const std::exception& e) {
    keepMessage(*input, e.what());
  }
  if (!complete) {
    keepMessage(*input, "the file ends early");
    png_longjmp(png, 1);
  }
}

// setjmp gives 0 at first and 1 after a jump, so false means that PngInput holds a message. Each
// guarded call sets its own jump point, because the last one's frame ended with its return.
bool readHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// To 8-bit palette colours, 8- or 16-bit grey or RGB without alpha: also the alpha that
// expanding a palette with transparency (tRNS) adds is dropped.
bool prepareRows(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // Spreads the values over the full range: a 1-bit sample of 1 becomes 255.
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if ((type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  // Must follow the requests above: from here on `info` describes the converted rows, whose
  // channels, depth and row bytes readPng asks for.
  png_read_update_info(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// Frees libpng's structs however readPng ends, also when creating `info` failed and it is still
// null.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

PictureSize readPng(const PictureInput& file, DecodedPicture& picture, PictureFileFacts&) {
  const std::int64_t maxDecodedSide = file.maxDecodedSide;
  PngInput input;
  input.source = &file.source;
  // Declared after `input`, so that it is destroyed before the object its callbacks point to.
  PngRead read;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, onError, onWarning);
  if (read.png) read.info = png_create_info_struct(read.png);
  if (!read.png || !read.info) throw std::bad_alloc();
  png_set_read_fn(read.png, &input, readBytes);
  const auto failed = [&] { return Error(std::string("Damaged PNG file: ") + input.message); };
  if (!readHeader(read.png, read.info)) throw failed();
  const PictureSize declared{png_get_image_width(read.png, read.info), png_get_image_height(read.png, read.info)};
  if (declared.width > maxDecodedSide || declared.height > maxDecodedSide) return declared;
  sizePicture("PNG", declared.width, declared.height, picture);
  if (!prepareRows(read.png, read.info)) throw failed();

  const int channels = png_get_channels(read.png, read.info);
  const int bytes = png_get_bit_depth(read.png, read.info) == 16 ? 2 : 1;
  const std::size_t rowBytes = png_get_rowbytes(read.png, read.info);
  // The loops below index `samples` by this layout: a row of 5 RGB pixels at 16 bits must take 5 *
  // 3 * 2 = 30 bytes.
  if ((channels != 1 && channels != 3) || rowBytes != std::size_t(picture.width) * channels * bytes)
    throw Error("Damaged PNG file: unexpected row layout");
  std::vector<std::uint8_t> samples(rowBytes * std::size_t(picture.height));
  std::vector<png_bytep> rows(std::size_t(picture.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = samples.data() + y * rowBytes;
  if (!readRows(read.png, rows.data())) throw failed();

  // Into the picture buffer's layout; PNG's 16-bit samples are big-endian.
  const auto sample = [&](std::size_t index) {
    return bytes == 1 ? samples[index] : std::uint16_t(samples[index * 2] << 8 | samples[index * 2 + 1]);
  };
  const std::size_t count = samples.size() / std::size_t(bytes);
  std::uint16_t largest = 0;
  // The scale depends on the largest sample, so all are scanned before the first is converted.
  if (bytes == 2)
    for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, std::uint16_t(sample(i)));
  const SixteenBitScale scale(largest);
  const std::size_t pixels = std::size_t(picture.width) * std::size_t(picture.height);
  for (std::size_t i = 0; i < pixels; ++i)
    for (std::size_t c = 0; c < 3; ++c) {
      // Grey repeats one sample three times; RGB is read backwards to give blue first: for pixel
      // 1, c = 0 takes sample 5.
      const auto value = std::uint16_t(sample(channels == 1 ? i : i * 3 + 2 - c));
      picture.pixels[i * 3 + c] = bytes == 1 ? std::uint8_t(value) : scale(value);
    }
  return declared;
}

}  // namespace merovac
