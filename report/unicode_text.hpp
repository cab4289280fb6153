#pragma once

#include <cstddef>
#include <string_view>

namespace merovac {

// The valid UTF-8 sequence at the start of `text`: its length in bytes (0 when there is
// none: a stray or truncated byte, an overlong form, a surrogate) and the character it codes.
struct Utf8Character {
  std::size_t length = 0;
  char32_t code = 0;
};
Utf8Character firstUtf8Character(std::string_view text);

// The characters that reorder the text around them (embeddings, overrides, isolates and the
// direction marks), by which "bidi\u202Egnp.exe.bmp" shows as "bidipmb.exe.png".
bool isBidiControl(char32_t code);

// The C1 controls U+0080..U+009F.
bool isC1Control(char32_t code);

}  // namespace merovac
