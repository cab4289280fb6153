// JPEG pictures through libjpeg-turbo.

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <span>

#include "picture_files/decoders.hpp"
#include "platform/error.hpp"

namespace merovac {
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
  ByteSource* source = nullptr;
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

// A warning of damage in the pixels' data (corrupt or missing entropy-coded data, a colour
// transform the library does not know) gives a picture that cannot be trusted, so it ends
// the read as an error does. Other warnings (a JFIF revision other than 1.x, a damaged ICC
// profile) leave the pixels as they are: the picture is read, as other decoders read it.
void onMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_TOO_MUCH_DATA:
      onError(info);
    default:
      break;
  }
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
  // EXIF's segment, which holds the orientation.
  jpeg_save_markers(&input.info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&input.info, TRUE);
  return true;
}

// The orientation (1..8) that an APP1 segment of EXIF states in its first directory; 0
// without one, or for a segment that does not hold it whole.
int exifOrientation(std::span<const std::uint8_t> segment) {
  constexpr std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0};
  if (segment.size() < sizeof exif || !std::equal(exif, exif + sizeof exif, segment.begin())) return 0;
  const std::span<const std::uint8_t> tiff = segment.subspan(sizeof exif);
  if (tiff.size() < 8 || (tiff[0] != tiff[1]) || (tiff[0] != 'I' && tiff[0] != 'M')) return 0;
  const bool little = tiff[0] == 'I';
  const auto number = [&](std::size_t at, int bytes) -> std::optional<std::uint32_t> {
    if (at > tiff.size() || std::size_t(bytes) > tiff.size() - at) return std::nullopt;
    std::uint32_t value = 0;
    for (int b = 0; b < bytes; ++b)
      value |= std::uint32_t(tiff[at + std::size_t(little ? b : bytes - 1 - b)]) << (8 * b);
    return value;
  };
  const std::optional<std::uint32_t> directory = number(4, 4);
  if (number(2, 2) != 42u || !directory) return 0;
  const std::optional<std::uint32_t> entries = number(*directory, 2);
  for (std::uint32_t i = 0; entries && i < *entries; ++i) {
    const std::size_t entry = std::size_t(*directory) + 2 + std::size_t(i) * 12;
    if (number(entry, 2) != 0x0112u) continue;
    // A SHORT of count 1, as the tag is defined.
    if (number(entry + 2, 2) != 3u || number(entry + 4, 4) != 1u) return 0;
    const std::optional<std::uint32_t> value = number(entry + 8, 2);
    return value && *value >= 1 && *value <= 8 ? int(*value) : 0;
  }
  return 0;
}

int orientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1)
      if (const int orientation = exifOrientation({marker->data, marker->data_length}))
        return orientation;
  return 0;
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

PictureSize readJpeg(const PictureInput& file, DecodedPicture& picture, PictureFileFacts& facts) {
  const std::int64_t maxDecodedSide = file.maxDecodedSide;
  int& orientation = facts.exifOrientation;
  JpegRead read;
  JpegInput& input = read.input;
  input.source = &file.source;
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
  orientation = orientationOf(input.info);
  // The picture as a viewer shows it, which the chain measures.
  const bool turned = orientation >= 5;
  const PictureSize stored{input.info.image_width, input.info.image_height};
  const PictureSize declared = turned ? PictureSize{stored.height, stored.width} : stored;
  if (declared.width > maxDecodedSide || declared.height > maxDecodedSide) return declared;
  const J_COLOR_SPACE space = input.info.jpeg_color_space;
  if (space == JCS_CMYK || space == JCS_YCCK) throw Error("Unsupported JPEG colour space: CMYK");
  DecodedPicture storedPicture;
  DecodedPicture& rows = orientation > 1 ? storedPicture : picture;
  sizePicture("JPEG", stored.width, stored.height, rows);
  if (!start(input)) throw failed();
  const int channels = input.info.output_components;
  if ((channels != 1 && channels != 3) || input.info.output_width != JDIMENSION(rows.width) ||
      input.info.output_height != JDIMENSION(rows.height))
    throw Error("Damaged JPEG file: unexpected row layout");
  std::vector<std::uint8_t> row(std::size_t(rows.width) * std::size_t(channels));
  for (int y = 0; y < rows.height; ++y) {
    if (!readRow(input, row.data())) throw failed();
    std::uint8_t* out = rows.pixels.data() + std::size_t(y) * std::size_t(rows.width) * 3;
    for (int x = 0; x < rows.width; ++x) {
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
  if (orientation > 1) orientPixels(storedPicture, orientation, picture);
  return declared;
}

}  // namespace merovac
