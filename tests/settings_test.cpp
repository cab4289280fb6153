/*
 * Checks how settings travel between the program's Settings values and the INI text that stores
 * them. Most cases parse or load an IniFile, turn it into Settings with readSettings, or put
 * Settings back with writeSettings and compare the resulting text byte for byte. Reading and
 * writing both take the number separators explicitly, so one run can play a comma locale and a
 * point locale without touching the system's. Files on disk live in a temporary folder made for
 * the test; the other cases stay in memory.
 */
#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace merovac {
namespace {

// The first text is the decimal mark: with comma, 0.25 is written as 0,25.
const NumberSeparators point{".", ","};
const NumberSeparators comma{",", "."};

TEST(Settings, AMissingFileGivesTheDefaultsAndIsWrittenFromScratch) {
  test::TempDir dir;
  const std::string path = dir.file(settingsFileName);
  // Nothing exists at this path yet, so loading must yield an empty IniFile and not raise an
  // error.
  const Settings read = readSettings(IniFile::load(path), point);
  EXPECT_EQ(read.lpf1, 1.0);
  EXPECT_EQ(read.lpf2, 1.0);
  EXPECT_EQ(read.prah, 42);
  EXPECT_EQ(read.dir, "");

  IniFile ini = IniFile::load(path);
  Settings written = read;
  written.dir = "/home/user/snímky";
  writeSettings(ini, written, point);
  ini.save(path);
  EXPECT_EQ(test::contentOf(path),
            "[HODNOTY]\r\nLPF1_const=1\r\nLPF2_const=1\r\nprah=42\r\nDir=/home/user/snímky\r\n");
}

// The scale is written only once there is one, as the last key of the section; once in the
// file it follows the scale, empty for none. It is read as the fractions are.
TEST(Settings, TheScaleKeyAppearsOnceAScaleIsSet) {
  test::TempDir dir;
  const std::string path = dir.file(settingsFileName);
  Settings settings;
  settings.dir = "/d";
  // Each call starts from the file the previous call saved, so a key written once is still there
  // the next time. Settings is captured by reference, which lets the changes between calls take
  // effect.
  const auto rewrite = [&] {
    IniFile ini = IniFile::load(path);
    writeSettings(ini, settings, comma);
    ini.save(path);
    return test::contentOf(path);
  };
  const std::string four = "[HODNOTY]\r\nLPF1_const=1\r\nLPF2_const=1\r\nprah=42\r\nDir=/d\r\n";
  EXPECT_EQ(rewrite(), four);
  EXPECT_EQ(readSettings(IniFile::load(path), comma).scale, std::nullopt);
  settings.scale = 0.25;
  EXPECT_EQ(rewrite(), four + "meritko_um_px=0,25\r\n");
  EXPECT_EQ(readSettings(IniFile::load(path), comma).scale, 0.25);
  // The key must stay but lose its value: if the writer merely skipped an unset scale, the old
  // 0,25 would remain and be read back.
  settings.scale.reset();
  EXPECT_EQ(rewrite(), four + "meritko_um_px=\r\n");
  EXPECT_EQ(readSettings(IniFile::load(path), comma).scale, std::nullopt);

  for (const char* refused : {"0", "-1", "1000001", "abc"}) {
    std::vector<std::string> names;
    const std::string text = std::string("[HODNOTY]\nmeritko_um_px=") + refused + "\n";
    EXPECT_EQ(readSettings(IniFile::parse(text), point, &names).scale, std::nullopt) << refused;
    EXPECT_EQ(names, std::vector<std::string>{"meritko_um_px"}) << refused;
  }
  // One million is the largest scale accepted, while 1000001 above is refused. Key names match in
  // any case, and spaces around the equals sign are dropped.
  EXPECT_EQ(readSettings(IniFile::parse("[HODNOTY]\nMERITKO_UM_PX = 1000000\n"), point).scale, 1e6);
}

TEST(Settings, PassesStoredValuesOnAsTheyAreForTheControlsToClamp) {
  const Settings s = readSettings(
      IniFile::parse("[HODNOTY]\nLPF1_const=0\nLPF2_const=5000\nprah=300\nDir=  /a b  \n"), point);
  EXPECT_EQ(s.lpf1, 0.0);
  EXPECT_EQ(s.lpf2, 5000.0);
  EXPECT_EQ(s.prah, 300);
  EXPECT_EQ(s.dir, "/a b");
  EXPECT_EQ(readSettings(IniFile::parse("[HODNOTY]\nprah=-5\n"), point).prah, -5);

  // Thresholds are held to 0..255 and filter parameters to 0.01..999, so the stored 300 becomes
  // 255 only here, not while reading.
  EXPECT_EQ(clampThreshold(300), 255);
  EXPECT_EQ(clampThreshold(-5), 0);
  EXPECT_EQ(clampThreshold(7), 7);
  EXPECT_EQ(clampParameter(0.0), 0.01);
  EXPECT_EQ(clampParameter(5000.0), 999.0);
  EXPECT_EQ(clampParameter(2.5), 2.5);
}

// Either decimal mark is read, so that a file moved between a comma and a point locale keeps
// its values; a text holding both is refused. Refused texts that are there are named.
TEST(Settings, UnreadableValuesGiveTheirDefaults) {
  const struct {
    const char* fraction;
    const char* prah;
    const NumberSeparators& separators;
    double lpf1;
    int threshold;
    std::vector<std::string> refused;
  } cases[] = {
      {"1.5", "7", comma, 1.5, 7, {}},  // written under a point locale
      {"1,5", "7", point, 1.5, 7, {}},  // written under a comma locale
      {"1,5", "7", comma, 1.5, 7, {}},
      {"1.5", "7", point, 1.5, 7, {}},
      {"1.000,5", "7", comma, 1.0, 7, {"LPF1_const"}},
      {"1,000.5", "7", point, 1.0, 7, {"LPF1_const"}},
      {"", "", point, 1.0, 42, {}},
      {"abc", "4.2", point, 1.0, 42, {"LPF1_const", "prah"}},
      {"nan", "0x10", point, 1.0, 42, {"LPF1_const", "prah"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> refused;
    // The text ends right after the prah value, so a last line without a line break must be read
    // too.
    const Settings s = readSettings(
        IniFile::parse(std::string("[HODNOTY]\nLPF1_const=") + c.fraction + "\nprah=" + c.prah),
        c.separators, &refused);
    EXPECT_EQ(s.lpf1, c.lpf1) << c.fraction << " with " << c.separators.decimal;
    EXPECT_EQ(s.prah, c.threshold) << c.prah;
    EXPECT_EQ(refused, c.refused) << c.fraction;
  }
}

TEST(Settings, AFileMovedBetweenACommaAndAPointLocaleKeepsItsValues) {
  IniFile ini;
  writeSettings(ini, {2.5, 0.75, 7, "/data"}, comma);
  const Settings onPoint = readSettings(ini, point);
  EXPECT_EQ(onPoint.lpf1, 2.5);
  EXPECT_EQ(onPoint.lpf2, 0.75);
  // Overwrites the comma texts in the same IniFile, so the last check reads 0.75 written with a
  // point under the comma locale, the opposite direction.
  writeSettings(ini, onPoint, point);
  EXPECT_EQ(ini.serialize(), "[HODNOTY]\r\nLPF1_const=2.5\r\nLPF2_const=0.75\r\nprah=7\r\nDir=/data\r\n");
  EXPECT_EQ(readSettings(ini, comma).lpf2, 0.75);
}

TEST(Settings, RewritesAnExistingFileInPlaceWithTheLocalesSeparator) {
  IniFile ini = IniFile::parse(
      "; nastavení\r\n[hodnoty]\r\nPRAH = 7\r\n; filtry\r\nlpf1_CONST = 1.5\r\n[jine]\r\na=b\r\n");
  Settings s = readSettings(ini, comma);
  EXPECT_EQ(s.prah, 7);
  EXPECT_EQ(s.lpf1, 1.5);
  s.lpf1 = 2.5;
  s.dir = "/data";
  // Existing keys keep their spelling, place and neighbouring comments. The missing LPF2_const and
  // Dir go to the end of their section, ahead of [jine].
  writeSettings(ini, s, comma);
  EXPECT_EQ(ini.serialize(),
            "; nastavení\r\n[hodnoty]\r\nPRAH=7\r\n; filtry\r\nlpf1_CONST=2,5\r\n"
            "LPF2_const=1\r\nDir=/data\r\n\r\n[jine]\r\na=b\r\n");
}

TEST(Settings, AFolderWithALineBreakKeepsTheStoredFolderAndTheOtherValuesAreWritten) {
  IniFile ini = IniFile::parse("[HODNOTY]\r\nDir=/old\r\n");
  // A line break inside a value would split the entry in two, so Dir is left untouched and the
  // remaining keys are added after it.
  writeSettings(ini, {2.5, 3, 7, "/new\nfolder"}, point);
  EXPECT_EQ(ini.serialize(), "[HODNOTY]\r\nDir=/old\r\nLPF1_const=2.5\r\nLPF2_const=3\r\nprah=7\r\n");
  // With no stored folder to keep, the Dir key is left out altogether; a lone carriage return
  // counts as a line break as well.
  IniFile fresh;
  writeSettings(fresh, {1, 1, 42, "/a\rb"}, point);
  EXPECT_EQ(fresh.serialize(), "[HODNOTY]\r\nLPF1_const=1\r\nLPF2_const=1\r\nprah=42\r\n");
}

}  // namespace
}  // namespace merovac
