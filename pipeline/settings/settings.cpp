/*
 * Carries values between one section of an IniFile and a Settings. When reading, each numeric or
 * flag text passes through a parser that answers nullopt for what it refuses, and parseStored
 * turns that into a fallback and a note for the caller. Writing changes only the IniFile in
 * memory; saving it is a separate step. Neither direction calls the clamp helpers, so a value
 * beyond the controls' limits passes through unchanged.
 */
#include "settings/settings.hpp"

#include <algorithm>

namespace merovac {
namespace {

// Reader and writer share these names; changing one orphans the value in existing files.
constexpr char scaleKey[] = "meritko_um_px";
constexpr char resultsWidthKey[] = "vysledky_sirka";
constexpr char resultsShownKey[] = "vysledky_zobrazeny";

// The stored text of `key` read by `parse`, or nullopt when it is missing, empty or refused;
// a refused text that is not empty is noted in `refused`.
template <typename Parse>
auto parseStored(const IniFile& ini, const char* key, Parse parse,
                 std::vector<std::string>* refused) -> decltype(parse(std::string_view())) {
  const std::optional<std::string> text = ini.readString(settingsSection, key);
  if (!text) return std::nullopt;
  const auto value = parse(*text);
  // An empty text is what writeSettings leaves for a cleared scale, so it counts as absent and is
  // not reported.
  if (!value && !text->empty() && refused) refused->push_back(key);
  return value;
}

}  // namespace

Settings readSettings(const IniFile& ini, const NumberSeparators& separators,
                      std::vector<std::string>* refused) {
  const auto fraction = [&separators](std::string_view text) {
    return parseLocaleFloat(text, separators);
  };
  Settings settings;
  // The fallback is the member's own initial value, so the defaults are stated only in Settings.
  settings.lpf1 = parseStored(ini, "LPF1_const", fraction, refused).value_or(settings.lpf1);
  settings.lpf2 = parseStored(ini, "LPF2_const", fraction, refused).value_or(settings.lpf2);
  settings.prah = parseStored(ini, "prah", parseInteger, refused).value_or(settings.prah);
  settings.dir = ini.readString(settingsSection, "Dir").value_or(settings.dir);
  // A number that isUsableScale rejects is treated like unreadable text: no scale, and the key is
  // noted.
  const auto scale = [&fraction](std::string_view text) -> std::optional<double> {
    const std::optional<double> value = fraction(text);
    if (!value || !isUsableScale(*value)) return std::nullopt;
    return value;
  };
  settings.scale = parseStored(ini, scaleKey, scale, refused);
  const auto width = [](std::string_view text) -> std::optional<int> {
    const std::optional<int> value = parseInteger(text);
    // Both ends are allowed: 0 and 100000 are kept, 100001 and -1 are refused.
    if (!value || *value < 0 || *value > 100000) return std::nullopt;
    return value;
  };
  settings.resultsWidth = parseStored(ini, resultsWidthKey, width, refused);
  const auto shown = [](std::string_view text) -> std::optional<bool> {
    // Only these exact texts count; "01" or "true" is refused.
    if (text == "0" || text == "1") return text == "1";
    return std::nullopt;
  };
  settings.resultsShown = parseStored(ini, resultsShownKey, shown, refused);
  return settings;
}

void writeSettings(IniFile& ini, const Settings& settings, const NumberSeparators& separators) {
  // Fifteen digits may drop the last bits of a double: 0.1 + 0.2 is stored as 0.3.
  ini.writeString(settingsSection, "LPF1_const", formatGeneral15(settings.lpf1, separators));
  ini.writeString(settingsSection, "LPF2_const", formatGeneral15(settings.lpf2, separators));
  ini.writeString(settingsSection, "prah", std::to_string(settings.prah));
  // A line break cannot be stored in the file: the folder stays as the file had it.
  if (settings.dir.find_first_of("\r\n") == std::string::npos)
    ini.writeString(settingsSection, "Dir", settings.dir);
  // Without a scale the old key must be blanked, or the next read would bring the former scale
  // back.
  if (settings.scale)
    ini.writeString(settingsSection, scaleKey, formatGeneral15(*settings.scale, separators));
  else if (ini.readString(settingsSection, scaleKey))
    ini.writeString(settingsSection, scaleKey, "");
  // Unlike the scale, a missing width or flag leaves the stored one as it is.
  if (settings.resultsWidth)
    ini.writeString(settingsSection, resultsWidthKey, std::to_string(*settings.resultsWidth));
  if (settings.resultsShown) ini.writeString(settingsSection, resultsShownKey, *settings.resultsShown ? "1" : "0");
}

// Gives 0.01 for 0 and 999 for 1500.
double clampParameter(double value) {
  return std::clamp(value, 0.01, 999.0);
}

int clampThreshold(int value) {
  return std::clamp(value, 0, 255);
}

}  // namespace merovac
