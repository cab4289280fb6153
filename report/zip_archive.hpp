#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace merovac {

// One member of a ZIP archive: its name and content (which the caller keeps while the archive
// is made), stored as it is or deflated.
struct ZipEntry {
  std::string name;
  std::span<const std::uint8_t> data;
  bool deflated = false;
};

// The archive in memory, entries in the given order, dated 1980-01-01 so that the same
// content gives the same bytes. Error when a member or the archive would exceed 4 GiB or
// 65535 members (no ZIP64).
std::vector<std::uint8_t> zipArchive(const std::vector<ZipEntry>& entries);

}  // namespace merovac
