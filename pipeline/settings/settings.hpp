#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/ini_file.hpp"
#include "settings/number_text.hpp"
#include "picture_files/pixel_scale.hpp"

namespace merovac {

// The settings file, in the process's current folder.
inline constexpr char settingsFileName[] = "MEMO.ini";
inline constexpr char settingsSection[] = "HODNOTY";

// The values kept between runs, under section HODNOTY: the parameters of the two low-pass
// filters (LPF1_const, LPF2_const), the threshold (prah) and the folder of pictures (Dir).
struct Settings {
  double lpf1 = 1.0;
  double lpf2 = 1.0;
  int prah = 42;
  std::string dir;
  // The size of a pixel in micrometres (meritko_um_px), none until the user sets one: a
  // file written from scratch holds the key only once a scale was set.
  // ({}: an initializer list may leave it out without a warning.)
  std::optional<double> scale{};
  // The window's results: their width in pixels (vysledky_sirka) and whether they are shown
  // (vysledky_zobrazeny, 1 or 0); none until the window has closed once.
  std::optional<int> resultsWidth{};
  std::optional<bool> resultsShown{};
};

// A key that is missing, empty or not readable as its type keeps its default; the keys
// whose text is there but not readable are added to `refused` when it is given. Values are
// passed on as stored: the controls hold them within their limits (the clamp helpers).
Settings readSettings(const IniFile& ini, const NumberSeparators& separators,
                      std::vector<std::string>* refused = nullptr);

// Writes LPF1_const, LPF2_const, prah and Dir in this order: the fractions in the general
// 15-digit format, prah as a plain integer, Dir as it is, without quotes. A folder whose
// name holds a line break is not written: the file keeps the folder it had, if any. Then
// meritko_um_px as the fractions are, when there is a scale, or empty (no scale) when the
// file holds the key already; then the results' keys, where there are values.
void writeSettings(IniFile& ini, const Settings& settings, const NumberSeparators& separators);

// The limits of the parameter controls (0.01..999) and of the threshold control (0..255).
double clampParameter(double value);
int clampThreshold(int value);

}  // namespace merovac
