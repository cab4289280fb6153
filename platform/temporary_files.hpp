#pragma once

#include <filesystem>

namespace merovac {

// The temporary files of the replacements under way, for removeTemporaryFilesOnTermination
// (safe_write.hpp). keep() returns the file's place in the list, or -1 when the list is
// full or the path too long: such a file is only left behind by a signal.
int keepTemporaryFile(const std::filesystem::path& path);
// The file is gone or in place: a signal no longer removes it.
void releaseTemporaryFile(int place);

}  // namespace merovac
