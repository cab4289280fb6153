/*
 * Decodes one UTF-8 character at a time and classifies code points; a result of length 0 tells the
 * caller that no valid sequence starts here.
 */
#include "report/unicode_text.hpp"

namespace merovac {

Utf8Character firstUtf8Character(std::string_view text) {
  if (text.empty()) return {};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // Lead bytes that match no branch, such as 0x80 to 0xC1 and those above 0xF4, leave the length 0
  // and are rejected.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead == 0xE0) length = 3, low = 0xA0;
  else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
  else if (lead == 0xED) length = 3, high = 0x9F;  // no surrogates
  else if (lead >= 0xEE && lead <= 0xEF) length = 3;
  else if (lead == 0xF0) length = 4, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
  else if (lead == 0xF4) length = 4, high = 0x8F;
  // The length must be checked before any later byte is read.
  if (length == 0 || text.size() < length) return {};
  if (byte(1) < low || byte(1) > high) return {};
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return {};
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2 82
  // AC gives 0x2, then 0x82, then 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
  return {length, code};
}

bool isBidiControl(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

bool isC1Control(char32_t code) { return code >= 0x80 && code <= 0x9F; }

}  // namespace merovac
