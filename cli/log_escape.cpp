/*
 * Copies the text one UTF-8 character at a time, writing controls and stray bytes as visible
 * escapes.
 */
#include "cli/log_escape.hpp"

#include <array>
#include <cstdio>

#include "report/unicode_text.hpp"

namespace merovac::cli {

std::string escapeControls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const auto [length, code] = firstUtf8Character(text);
    // Zeroed each round, so the append below adds nothing when the branch wrote to `escaped`
    // itself.
    std::array<char, 12> escape{};
    if (length == 0) {
      // A stray byte: 0x9B alone is a terminal's control sequence introducer.
      std::snprintf(escape.data(), escape.size(), "\\x%02x", static_cast<unsigned char>(text[0]));
    } else if (code == '\n') {
      escaped += "\\n";
    } else if (code == '\r') {
      escaped += "\\r";
    } else if (code == '\t') {
      escaped += "\\t";
    } else if (code < 0x20 || code == 0x7F) {
      std::snprintf(escape.data(), escape.size(), "\\x%02x", unsigned(code));
    } else if (isC1Control(code) || isBidiControl(code)) {
      std::snprintf(escape.data(), escape.size(), "\\u%04x", unsigned(code));
    } else {
      escaped.append(text.substr(0, length));
    }
    escaped += escape.data();
    // A stray byte has length 0 but must still move the text on by 1, or the loop would never end.
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return escaped;
}

}  // namespace merovac::cli
