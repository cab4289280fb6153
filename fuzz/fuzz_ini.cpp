// Arbitrary bytes as a settings file: what is read must survive a rewrite, and the rewrite
// must be stable.

#include <cmath>
#include <cstdlib>

#include "settings/ini_file.hpp"
#include "settings/number_text.hpp"
#include "settings/settings.hpp"

namespace {

bool sameSettings(const merovac::Settings& a, const merovac::Settings& b) {
  return a.lpf1 == b.lpf1 && a.lpf2 == b.lpf2 && a.prah == b.prah && a.dir == b.dir;
}

// What the window's controls make of a stored value: held within their limits and shown
// with two decimals.
merovac::Settings asTheControlsHoldIt(merovac::Settings s) {
  const auto twoDecimals = [](double v) { return std::round(v * 100.0) / 100.0; };
  s.lpf1 = twoDecimals(merovac::clampParameter(s.lpf1));
  s.lpf2 = twoDecimals(merovac::clampParameter(s.lpf2));
  s.prah = merovac::clampThreshold(s.prah);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const merovac::NumberSeparators& separators :
       {merovac::NumberSeparators{".", ","}, merovac::NumberSeparators{",", "\xC2\xA0"}}) {
    const merovac::IniFile original = merovac::IniFile::parse(bytes);
    const merovac::Settings read = merovac::readSettings(original, separators);

    const std::string rewritten = original.serialize();
    const merovac::IniFile reparsed = merovac::IniFile::parse(rewritten);
    if (!sameSettings(read, merovac::readSettings(reparsed, separators))) std::abort();
    if (reparsed.serialize() != rewritten) std::abort();

    const merovac::Settings held = asTheControlsHoldIt(read);
    merovac::IniFile updated = original;
    merovac::writeSettings(updated, held, separators);
    const merovac::IniFile updatedBack = merovac::IniFile::parse(updated.serialize());
    if (!sameSettings(held, merovac::readSettings(updatedBack, separators))) std::abort();
  }
  return 0;
}
