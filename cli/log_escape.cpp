#include "cli/log_escape.hpp"

#include <array>
#include <cstdio>

namespace merovac::cli {

std::string escapeControls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::array<char, 8> code{};
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(code.data(), code.size(), "\\x%02x", c);
      escaped += code.data();
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      std::snprintf(code.data(), code.size(), "\\u%04x", static_cast<unsigned char>(text[++i]));
      escaped += code.data();
    } else {
      escaped += char(c);
    }
  }
  return escaped;
}

}  // namespace merovac::cli
