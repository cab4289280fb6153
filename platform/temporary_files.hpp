#pragma once

#include <filesystem>
#include <functional>

namespace merovac {

// The temporary files of the replacements under way, for removeTemporaryFilesOnTermination
// (safe_write.hpp).

// Where a temporary file lies, as a signal handler can remove it: on POSIX systems a name in
// the open folder `folder` (so that a path too long for one call still works), on Windows
// the whole path in `name` and no folder.
struct TemporaryLocation {
  int folder = -1;
  const std::filesystem::path::value_type* name = nullptr;
};

// Runs `create`, which makes the file at `location` and tells whether it did, with the file
// already in the list a signal removes, and with that removal held off while it runs: a
// signal never leaves a file behind that was created before, during or after its removal
// (creation stops for good once a signal is being handled). Returns the file's place in the
// list, or -1 when it was not created or not kept (the list full, the name too long; such a
// file is only left behind by a signal).
int keepTemporaryFile(const TemporaryLocation& location, const std::function<bool()>& create);

// The file is gone or in place: a signal no longer removes it.
void releaseTemporaryFile(int place);

}  // namespace merovac
