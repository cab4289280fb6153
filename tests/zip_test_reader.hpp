/*
 * Unpacks a workbook in memory with zlib alone, so that tests can look at the XML inside. It
 * searches backwards for the end record, follows that to the central directory and takes each
 * member from there; a broken archive ends in an exception.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace merovac::test {

// The members of a zip archive (an xlsx workbook) by name, stored or deflated, found through
// the central directory, each checked against its CRC.
inline std::map<std::string, std::string> unzipped(const std::vector<std::uint8_t>& zip) {
  // Zip numbers are little-endian: the bytes 50 4b read as 0x4b50. at() throws when a field lies
  // past the end.
  const auto u16 = [&zip](std::size_t at) { return std::uint32_t(zip.at(at)) | std::uint32_t(zip.at(at + 1)) << 8; };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The end record takes 22 bytes plus an optional comment, so the search starts there and moves
  // back.
  std::size_t end = zip.size() < 22 ? std::string::npos : zip.size() - 22;
  while (end != std::string::npos && u32(end) != 0x06054b50) end = end == 0 ? std::string::npos : end - 1;
  if (end == std::string::npos) throw std::runtime_error("no end of the central directory");
  std::map<std::string, std::string> members;
  std::size_t entry = u32(end + 16);
  for (std::uint32_t k = 0; k < u16(end + 10); ++k) {
    if (u32(entry) != 0x02014b50) throw std::runtime_error("broken central directory");
    const std::uint32_t method = u16(entry + 10), crc = u32(entry + 16);
    const std::uint32_t packed = u32(entry + 20), size = u32(entry + 24);
    const std::uint32_t nameLength = u16(entry + 28), extra = u16(entry + 30), comment = u16(entry + 32);
    const std::string name(zip.begin() + long(entry + 46), zip.begin() + long(entry + 46 + nameLength));
    const std::size_t local = u32(entry + 42);
    // The local header has its own name and extra lengths, which may differ from the directory's.
    // With a 20-byte name and no extra field the data starts at local + 50.
    const std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
    std::string content(size, '\0');
    if (method == 0) {
      content.assign(zip.begin() + long(data), zip.begin() + long(data + size));
    } else if (method == 8) {
      z_stream stream{};
      // Negative window bits select raw deflate, as zip members have no zlib header.
      inflateInit2(&stream, -MAX_WBITS);
      stream.next_in = const_cast<Bytef*>(zip.data() + data);
      stream.avail_in = packed;
      stream.next_out = reinterpret_cast<Bytef*>(content.data());
      stream.avail_out = size;
      const int status = inflate(&stream, Z_FINISH);
      inflateEnd(&stream);
      if (status != Z_STREAM_END) throw std::runtime_error("cannot inflate " + name);
    } else {
      throw std::runtime_error("unknown method for " + name);
    }
    if (crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())) != crc)
      throw std::runtime_error("CRC of " + name);
    members[name] = content;
    entry += 46 + nameLength + extra + comment;
  }
  return members;
}

}  // namespace merovac::test
