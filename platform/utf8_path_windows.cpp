#include <algorithm>

#include "platform/utf8_path.hpp"
#include "platform/windows_text.hpp"

namespace merovac {

// Through the wide text the system's calls take. Not the standard library's own UTF-8
// conversions: they throw on a stray byte or a lone surrogate, where these put U+FFFD.
std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(windows::wideFromUtf8(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  return windows::utf8FromWide(path.native());
}

std::string withSystemSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool namesMustBeUtf8() { return true; }

}  // namespace merovac
