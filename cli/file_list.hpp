#pragma once

#include <istream>
#include <string>
#include <vector>

namespace merovac::cli {

// The names of a --files-from list: one a line, a CR before the line feed dropped, or each
// ended by a NUL byte with `nullSeparated`; empty names skipped. `path` "-" reads
// `standardInput`. A list that cannot be read, or one above 256 MiB, raises UsageError.
std::vector<std::string> readFileList(const std::string& path, bool nullSeparated, std::istream& standardInput);

}  // namespace merovac::cli
