#include "formats/settings.hpp"

#include <algorithm>

namespace merovac {
namespace {

constexpr char section[] = "HODNOTY";

// The stored text of `key` read by `parse`, or nullopt when it is missing or refused.
template <typename Parse>
auto parseStored(const IniFile& ini, const char* key, Parse parse)
    -> decltype(parse(std::string_view())) {
  const std::optional<std::string> text = ini.readString(section, key);
  if (!text) return std::nullopt;
  return parse(*text);
}

}  // namespace

Settings readSettings(const IniFile& ini, const NumberSeparators& separators) {
  const auto fraction = [&separators](std::string_view text) {
    return parseLocaleFloat(text, separators);
  };
  Settings settings;
  settings.lpf1 = parseStored(ini, "LPF1_const", fraction).value_or(settings.lpf1);
  settings.lpf2 = parseStored(ini, "LPF2_const", fraction).value_or(settings.lpf2);
  settings.prah = parseStored(ini, "prah", parseInteger).value_or(settings.prah);
  settings.dir = ini.readString(section, "Dir").value_or(settings.dir);
  return settings;
}

void writeSettings(IniFile& ini, const Settings& settings, const NumberSeparators& separators) {
  ini.writeString(section, "LPF1_const", formatGeneral15(settings.lpf1, separators));
  ini.writeString(section, "LPF2_const", formatGeneral15(settings.lpf2, separators));
  ini.writeString(section, "prah", std::to_string(settings.prah));
  // A line break cannot be stored in the file: the folder stays as the file had it.
  if (settings.dir.find_first_of("\r\n") == std::string::npos)
    ini.writeString(section, "Dir", settings.dir);
}

double clampParameter(double value) {
  return std::clamp(value, 0.01, 999.0);
}

int clampThreshold(int value) {
  return std::clamp(value, 0, 255);
}

}  // namespace merovac
