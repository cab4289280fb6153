/*
 * Writes a ZIP archive into memory: for each entry a local header and its content, while the
 * matching central record gathers in a second buffer. That directory follows the last entry, and a
 * closing record tells where it starts. Sizes and offsets have 32 bits, so each growth is checked
 * against that limit before it happens.
 */
#include "report/zip_archive.hpp"

#include <zlib.h>

#include <limits>

#include "platform/error.hpp"

namespace merovac {
namespace {

void appendLittle(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  // Lowest byte first: 0x04034b50 in four bytes gives 50 4B 03 04, the "PK" that opens a member.
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

constexpr std::uint64_t zipLimit = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void tooLarge() {
  throw Error("The archive would be larger than 4 GiB");
}

// Raw deflate (no zlib header), as a ZIP member holds it.
std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data) {
  z_stream stream{};
  // Negative window bits ask zlib for raw deflate, here with a window of 32 KiB.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Error("Unable to compress the archive");
  // deflateBound covers the worst case for these settings, so a single call with Z_FINISH can
  // complete the stream.
  std::vector<std::uint8_t> packed(deflateBound(&stream, uLong(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = packed.data();
  stream.avail_out = uInt(packed.size());
  const int status = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  // Freed before the status is tested, so that a throw does not leak zlib's state.
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw Error("Unable to compress the archive");
  return packed;
}

}  // namespace

std::vector<std::uint8_t> zipArchive(const std::vector<ZipEntry>& entries) {
  if (entries.size() > 0xFFFF) tooLarge();
  std::vector<std::uint8_t> zip, directory;
  for (const ZipEntry& entry : entries) {
    // Half the limit leaves room for deflateBound's slightly larger answer in zlib's 32-bit
    // counts.
    if (entry.data.size() > zipLimit / 2) tooLarge();
    const std::vector<std::uint8_t> packed =
        entry.deflated ? deflated(entry.data) : std::vector<std::uint8_t>{};
    const std::span<const std::uint8_t> content = entry.deflated ? std::span(packed) : entry.data;
    // Taken over the data before compression, as the format wants it.
    const auto crc = crc32(0, entry.data.data(), uInt(entry.data.size()));
    const std::uint64_t offset = zip.size();
    // 30 is the fixed part of a local header, without the name.
    if (offset + content.size() + 30 + entry.name.size() > zipLimit) tooLarge();
    // Both headers share this order of fields; the central one adds its own, among them the offset
    // of the local header.
    const auto header = [&](std::vector<std::uint8_t>& out, bool central) {
      appendLittle(out, central ? 0x02014b50u : 0x04034b50u, 4);
      if (central) appendLittle(out, 20, 2);  // made by: version 2.0
      appendLittle(out, 20, 2);               // needed to extract: 2.0
      appendLittle(out, 0, 2);                // flags
      appendLittle(out, entry.deflated ? 8 : 0, 2);
      appendLittle(out, 0, 2);     // time
      appendLittle(out, 0x21, 2);  // date: 1980-01-01
      appendLittle(out, crc, 4);
      appendLittle(out, content.size(), 4);
      appendLittle(out, entry.data.size(), 4);
      appendLittle(out, entry.name.size(), 2);
      appendLittle(out, 0, 2);  // extra field
      if (central) {
        appendLittle(out, 0, 2);  // comment
        appendLittle(out, 0, 2);  // disk
        appendLittle(out, 0, 2);  // internal attributes
        appendLittle(out, 0, 4);  // external attributes
        appendLittle(out, offset, 4);
      }
      out.insert(out.end(), entry.name.begin(), entry.name.end());
    };
    header(zip, false);
    zip.insert(zip.end(), content.begin(), content.end());
    header(directory, true);
  }
  const std::uint64_t directoryOffset = zip.size();
  // 22 is the length of the closing record without a comment.
  if (directoryOffset + directory.size() + 22 > zipLimit) tooLarge();
  zip.insert(zip.end(), directory.begin(), directory.end());
  appendLittle(zip, 0x06054b50u, 4);
  appendLittle(zip, 0, 4);  // this disk, the directory's disk
  // The count on this disk, then the total; they agree in an archive of one part.
  appendLittle(zip, entries.size(), 2);
  appendLittle(zip, entries.size(), 2);
  appendLittle(zip, directory.size(), 4);
  appendLittle(zip, directoryOffset, 4);
  appendLittle(zip, 0, 2);  // comment
  return zip;
}

}  // namespace merovac
