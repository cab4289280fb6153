// JPEG pictures through libjpeg-turbo.

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "picture_formats/decoders.hpp"
#include "platform/error.hpp"

namespace merovac::formats {
namespace {

constexpr std::size_t pieceBytes = 64 * 1024;

// The library's state with what the callbacks need. libjpeg leaves its calls by longjmp on
// an error: the frames it jumps over (the guarded calls below, the callbacks at their
// jumps) hold only objects without destructors.
struct JpegInput {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr from{};
  std::jmp_buf jump;
  BmpSource* source = nullptr;
  ByteBuffer piece;
  char message[JMSG_LENGTH_MAX] = {};
};

JpegInput& inputOf(j_common_ptr info) { return *static_cast<JpegInput*>(info->client_data); }

void keepMessage(JpegInput& input, const char* text) {
  if (input.message[0] == 0) std::snprintf(input.message, sizeof input.message, "%s", text);
}

[[noreturn]] void onError(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  keepMessage(inputOf(info), text);
  std::longjmp(inputOf(info).jump, 1);
}

// A warning is damage in the data (a corrupt or missing segment): the picture it gives
// cannot be trusted, so it ends the read as an error does.
void onMessage(j_common_ptr info, int level) {
  if (level < 0) onError(info);
}

void startSource(j_decompress_ptr) {}

boolean fillBuffer(j_decompress_ptr info) {
  JpegInput& input = inputOf(reinterpret_cast<j_common_ptr>(info));
  bool got = false;
  try {
    input.piece.clear();
    got = input.source->read(input.piece, pieceBytes) > 0;
  } catch (const std::exception& e) {
    keepMessage(input, e.what());
  }
  if (!got) {
    keepMessage(input, "the file ends early");
    std::longjmp(input.jump, 1);
  }
  input.from.next_input_byte = input.piece.data();
  input.from.bytes_in_buffer = input.piece.size();
  return TRUE;
}

void skipData(j_decompress_ptr info, long count) {
  jpeg_source_mgr& from = *info->src;
  while (count > long(from.bytes_in_buffer)) {
    count -= long(from.bytes_in_buffer);
    fillBuffer(info);
  }
  if (count > 0) {
    from.next_input_byte += count;
    from.bytes_in_buffer -= std::size_t(count);
  }
}

void endSource(j_decompress_ptr) {}

bool readHeader(JpegInput& input) {
  if (setjmp(input.jump)) return false;
  jpeg_create_decompress(&input.info);
  input.info.client_data = &input;
  // A progressive file keeps its whole picture's coefficients: bounded, as the pictures are.
  input.info.mem->max_memory_to_use = 512L << 20;
  input.info.src = &input.from;
  jpeg_read_header(&input.info, TRUE);
  return true;
}

// One channel for grey, red, green and blue for colour; other colour spaces are refused.
bool start(JpegInput& input) {
  if (setjmp(input.jump)) return false;
  input.info.out_color_space = input.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&input.info);
  return true;
}

bool readRow(JpegInput& input, std::uint8_t* row) {
  if (setjmp(input.jump)) return false;
  JSAMPROW rows[1] = {row};
  if (jpeg_read_scanlines(&input.info, rows, 1) == 1) return true;
  keepMessage(input, "the file ends early");
  return false;
}

bool finish(JpegInput& input) {
  if (setjmp(input.jump)) return false;
  jpeg_finish_decompress(&input.info);
  return true;
}

struct JpegRead {
  JpegInput input;
  ~JpegRead() { jpeg_destroy_decompress(&input.info); }
};

}  // namespace

BmpSize readJpeg(BmpSource& source, std::int64_t maxDecodedSide, DecodedPicture& picture) {
  JpegRead read;
  JpegInput& input = read.input;
  input.source = &source;
  input.info.client_data = &input;
  input.info.err = jpeg_std_error(&input.errors);
  input.errors.error_exit = onError;
  input.errors.emit_message = onMessage;
  input.from.init_source = startSource;
  input.from.fill_input_buffer = fillBuffer;
  input.from.skip_input_data = skipData;
  input.from.resync_to_restart = jpeg_resync_to_restart;
  input.from.term_source = endSource;
  const auto failed = [&] { return Error(std::string("Damaged JPEG file: ") + input.message); };
  if (!readHeader(input)) throw failed();
  const BmpSize declared{input.info.image_width, input.info.image_height};
  if (declared.width > maxDecodedSide || declared.height > maxDecodedSide) return declared;
  const J_COLOR_SPACE space = input.info.jpeg_color_space;
  if (space == JCS_CMYK || space == JCS_YCCK) throw Error("Unsupported JPEG colour space: CMYK");
  sizePicture("JPEG", declared.width, declared.height, picture);
  if (!start(input)) throw failed();
  const int channels = input.info.output_components;
  if ((channels != 1 && channels != 3) || input.info.output_width != JDIMENSION(picture.width) ||
      input.info.output_height != JDIMENSION(picture.height))
    throw Error("Damaged JPEG file: unexpected row layout");
  std::vector<std::uint8_t> row(std::size_t(picture.width) * std::size_t(channels));
  for (int y = 0; y < picture.height; ++y) {
    if (!readRow(input, row.data())) throw failed();
    std::uint8_t* out = picture.pixels.data() + std::size_t(y) * std::size_t(picture.width) * 3;
    for (int x = 0; x < picture.width; ++x) {
      if (channels == 1) {
        out[x * 3 + 0] = out[x * 3 + 1] = out[x * 3 + 2] = row[std::size_t(x)];
      } else {
        out[x * 3 + 0] = row[std::size_t(x) * 3 + 2];
        out[x * 3 + 1] = row[std::size_t(x) * 3 + 1];
        out[x * 3 + 2] = row[std::size_t(x) * 3 + 0];
      }
    }
  }
  if (!finish(input)) throw failed();
  return declared;
}

}  // namespace merovac::formats
