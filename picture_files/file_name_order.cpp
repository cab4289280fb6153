#include "picture_files/file_name_order.hpp"

#include <cstdint>
#include <vector>

namespace merovac {
namespace {

// The base letter of each character U+00C0..U+017F ('.' where there is none), upper case for
// a capital.
constexpr std::string_view LatinBases =
    "AAAAAA.CEEEEIIII.NOOOOO..UUUUY.."   // U+00C0
    "aaaaaa.ceeeeiiii.nooooo..uuuuy.y"   // U+00E0
    "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGg"   // U+0100
    "GgGgHh..IiIiIiIiI...JjKk.LlLlLl."   // U+0120
    "...NnNnNn...OoOoOo..RrRrRrSsSsSs"   // U+0140
    "SsTtTt..UuUuUuUuUuUuWwYyYZzZzZz.";  // U+0160

// The Czech alphabet's letters that are not an ASCII letter with its case: č ř š ž and "ch".
constexpr char CHacek = 1, RHacek = 2, SHacek = 3, ZHacek = 4, Ch = 5;

// One letter or other character of a name, as the three levels of the order see it.
struct Unit {
  std::uint32_t primary = 0;  // the alphabet's place; the same for a, á and A
  std::uint32_t accent = 0;   // 0 unaccented, else the lower-case character's code
  bool upper = false;
};

// The place of a lower-case base letter (or č ř š ž ch) in the alphabet, after everything
// below U+0080 that is not a letter.
std::uint32_t letterPlace(char letter) {
  static constexpr char Alphabet[] = {
      'a', 'b', 'c', CHacek, 'd',    'e', 'f',    'g', 'h', Ch,  'i', 'j', 'k', 'l', 'm',   'n',
      'o', 'p', 'q', 'r',    RHacek, 's', SHacek, 't', 'u', 'v', 'w', 'x', 'y', 'z', ZHacek};
  std::uint32_t place = 0;
  while (Alphabet[place] != letter) ++place;
  return 0x80 + place;
}

// Characters that are neither a Czech nor a Latin letter with a base: after every letter.
constexpr std::uint32_t OtherCharacters = 0x100;

bool isAsciiLetter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

std::vector<Unit> unitsOf(std::string_view name) {
  std::vector<Unit> units;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    Unit unit;
    if (isAsciiLetter(c)) {
      const char lower = char(c | 0x20);
      unit.upper = c != static_cast<unsigned char>(lower);
      const bool digraph = lower == 'c' && i + 1 < name.size() && (name[i + 1] | 0x20) == 'h';
      unit.primary = letterPlace(digraph ? Ch : lower);
      i += digraph ? 2 : 1;
    } else if (c >= 0xC3 && c <= 0xC5 && i + 1 < name.size() &&
               (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
      // Two bytes coding U+00C0..U+017F.
      const std::uint32_t code =
          ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3Fu);
      const char base = LatinBases[code - 0xC0];
      i += 2;
      if (base == '.') {
        unit.primary = OtherCharacters + code;
      } else {
        const char lower = char(base | 0x20);
        unit.upper = base != lower;
        // A capital's small letter: 0x20 on in Latin-1, the next code beyond it (but for Ÿ).
        const std::uint32_t small = !unit.upper     ? code
                                    : code < 0x100  ? code + 0x20
                                    : code == 0x178 ? 0xFF
                                                    : code + 1;
        const char own = small == 0x10D   ? CHacek
                         : small == 0x159 ? RHacek
                         : small == 0x161 ? SHacek
                         : small == 0x17E ? ZHacek
                                          : lower;
        unit.primary = letterPlace(own);
        unit.accent = own == lower ? small : 0;
      }
    } else {
      // Below U+0080 a character's code; beyond, its bytes keep the order of the codes.
      unit.primary = c < 0x80 ? c : OtherCharacters + 0x180 + c;
      ++i;
    }
    units.push_back(unit);
  }
  return units;
}

// -1, 0 or 1 as `a` comes before, with or after `b` by the key `of`.
template <typename Key>
int compareBy(const std::vector<Unit>& a, const std::vector<Unit>& b, Key of) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (of(a[i]) != of(b[i])) return of(a[i]) < of(b[i]) ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

bool fileNameLess(std::string_view a, std::string_view b) {
  const std::vector<Unit> x = unitsOf(a);
  const std::vector<Unit> y = unitsOf(b);
  if (int order = compareBy(x, y, [](const Unit& u) { return u.primary; })) return order < 0;
  if (int order = compareBy(x, y, [](const Unit& u) { return u.accent; })) return order < 0;
  if (int order = compareBy(x, y, [](const Unit& u) { return u.upper; })) return order < 0;
  return a < b;
}

}  // namespace merovac
