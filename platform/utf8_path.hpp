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

}  // namespace merovac
