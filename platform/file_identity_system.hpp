#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_identity.hpp"

// What the walk in file_identity.cpp asks of the system; for the platform layer only.
namespace merovac::system {

// The identity of the file or folder at `path`, following symbolic links; nothing when
// there is none (missing, or not reachable).
std::optional<FileIdentity> existingFileIdentity(const std::filesystem::path& path);

// A name below an existing folder as the file system compares names: as it stands where names
// are case-sensitive, in one letter case on Windows.
std::string comparableName(const std::filesystem::path& name);

}  // namespace merovac::system
