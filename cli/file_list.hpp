#pragma once

#include <istream>
#include <string>
#include <vector>

namespace merovac::cli {

// The names of a --files-from list: one a line, a CR before the line feed dropped, or each
// ended by a NUL byte with `nullSeparated`; empty names skipped. `path` "-" reads
// `standardInput`. The list is read by namesInList. A list that cannot be read, or one above
// 256 MiB, raises UsageError.
std::vector<std::string> readFileList(const std::string& path, bool nullSeparated, std::istream& standardInput);

// The names in a list's bytes, as readFileList splits them. A UTF-8 byte-order mark at the
// start is skipped; a UTF-16 list with its byte-order mark (as Windows PowerShell's ">"
// writes it) is read as UTF-16. Raises UsageError, naming `listName` and the line: a NUL byte
// in a line without `nullSeparated`, UTF-16 that is not well-formed, and with
// `namesMustBeUtf8` (Windows, whose names are text) a line that is not valid UTF-8.
std::vector<std::string> namesInList(std::string bytes, const std::string& listName,
                                     bool nullSeparated, bool namesMustBeUtf8);

}  // namespace merovac::cli
