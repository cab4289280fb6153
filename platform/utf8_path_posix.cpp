#include "platform/utf8_path.hpp"

namespace merovac {

// The system's paths are bytes, taken as they are.
std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) { return path.native(); }

std::string withSystemSeparators(std::string path) { return path; }

bool namesMustBeUtf8() { return false; }

}  // namespace merovac
