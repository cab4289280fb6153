#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace merovac {

// Replaces a file's content with `bytes` as a whole: they go to a temporary file in the
// target's folder, renamed over the target only once it is complete and synced, so a failure
// (a full disk) leaves the old file whole. A target that is not a regular file, or a target
// file or folder that is read-only (not writable for this process, or without any write
// permission bit, which holds for the superuser too), is never replaced: Error "Unable to
// create file "<path>"". A failed write: "Unable to write file "<path>"". A symbolic link
// stays and its target is replaced, or created when it is missing; a replaced file keeps its
// permissions.
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace merovac
