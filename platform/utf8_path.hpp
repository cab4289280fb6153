#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace merovac {

// Paths are UTF-8 std::string everywhere in the program. These two are the only way between
// them and std::filesystem::path: on Windows a path built from a plain std::string would be
// read in the ANSI code page, and path::string() does not give that code page back. They never
// throw: on Windows text that is not well-formed gets U+FFFD in its place.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// A file name in a folder as the user sees it: the folder as it is, the system's separator
// ("\" on Windows), the name. After a folder that ends in a separator (a drive root, "C:\")
// there are two in a row, which the system reads as one. An empty folder gives the name alone,
// and a root without a drive name ("\", "/") gets no second separator: on Windows "\\name"
// would name a network share.
std::string pathInFolder(const std::string& folder, const std::string& name);

// A path as the user gave it, in the system's spelling: on Windows every "/" becomes "\", so
// that the paths the program prints and writes hold one kind of separator; nothing else
// changes (a doubled separator stays). Elsewhere the path as it is.
std::string withSystemSeparators(std::string path);

// Whether a file name must be valid UTF-8 to name a file: on Windows, whose names are UTF-16
// text; elsewhere a name is bytes, any but NUL and "/".
bool namesMustBeUtf8();

}  // namespace merovac
