#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace merovac {

// What tells two names of one file apart from names of two files. An existing file is its
// device and file number after following symbolic links, so hard links, links, "." and ".."
// all come to the same identity. A file that does not exist yet is the identity of the
// nearest existing folder on its way plus the rest of the path below it, with "." and ".."
// resolved in that rest (a link to a missing file: the link's target), so two outputs that
// would create the same file are one too, whether or not their folder exists yet.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  std::string missingPart;  // empty for an existing file

  auto operator<=>(const FileIdentity&) const = default;
};

FileIdentity fileIdentity(const std::string& path);

// The identity of the file that standard input reads when it is one (< list.txt); nothing
// for a pipe, a terminal or a device.
std::optional<FileIdentity> standardInputIdentity();

// Whether the two paths name one file, as fileIdentity tells.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace merovac
