#pragma once

#include <optional>
#include <string>
#include <vector>

namespace merovac {

// What the program asks of folders, at any path length: on Windows also past the classic
// limit of 260 characters, which the C runtime's folder calls do not pass.

// Whether `path` names a folder, or a link to one.
bool isFolder(const std::string& path);
// Whether `path` names a plain file, or a link to one.
bool isFile(const std::string& path);

struct FolderEntry {
  std::string name;  // the bare name, UTF-8
  bool isFile;       // a plain file, or a link to one
  bool isHidden;     // a name beginning with "."; on Windows also the hidden attribute
};

// The entries of `folder` but "." and "..", in no particular order; nullopt when the folder
// cannot be read.
std::optional<std::vector<FolderEntry>> folderEntries(const std::string& folder);

}  // namespace merovac
