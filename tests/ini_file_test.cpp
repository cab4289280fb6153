/*
 * Checks how an INI settings text is read, rewritten and saved. Texts parsed from memory are read
 * with readString or changed with writeString and then compared through serialize, while the size,
 * encoding and folder checks use real files in a temporary directory. Refusals are compared by
 * their whole message, so rewording one breaks these tests. After a refused write or save, the
 * text or file is examined too, to show it did not change.
 */
#include "settings/ini_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "tests/test_support.hpp"

namespace merovac {
namespace {

using test::contentOf;
using test::errorOf;
using test::putFile;
using test::TempDir;

TEST(IniFile, FindsSectionsAndKeysRegardlessOfCaseFirstMatchWinning) {
  // Blanks around the brackets, keys and values are dropped, but blanks inside the brackets belong
  // to the name, so "[ spaced ]" is found as " spaced " and not as "spaced".
  const IniFile ini = IniFile::parse(
      "k=before\r\n"
      "  [hodnoty]  \r\n"
      "  PRAH = 7 \r\n"
      "prah=8\r\n"
      ";prah=9\r\n"
      "Dir = C:\\a = b\r\n"
      "empty=\r\n"
      "[ spaced ]\r\n"
      "x=1\r\n"
      "[HODNOTY]\r\n"
      "LPF1_const=2\r\n");
  const struct {
    const char* section;
    const char* key;
    // std::nullopt stands for an absent key, which must stay distinct from "", a key present with
    // an empty value.
    std::optional<std::string> value;
  } cases[] = {
      {"HODNOTY", "prah", "7"},
      {"HoDnOtY", "Prah", "7"},
      {"HODNOTY", "Dir", "C:\\a = b"},  // split at the first "="
      {"HODNOTY", "empty", ""},
      {"HODNOTY", "LPF1_const", std::nullopt},  // only the first section of a name counts
      {"HODNOTY", ";prah", std::nullopt},
      {"", "k", std::nullopt},  // before the first section
      {" spaced ", "x", "1"},
      {"spaced", "x", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.readString(c.section, c.key), c.value) << c.section << "/" << c.key;
}

// Layout is normalised even where no value changes: line ends become CRLF, " a = 1 " becomes
// "a=1", and exactly one blank line separates two sections. A new key goes after the section's
// last line, here after ";tail", and a found key keeps its own spelling.
TEST(IniFile, RewritesInPlaceKeepingEveryLineInOrder) {
  const struct {
    const char* name;
    const char* before;
    const char* after;  // once prah := 7 and Dir := /x are written
  } cases[] = {
      {"found regardless of case", "[hodnoty]\r\nPRAH = 1\r\nDIR=old\r\n",
       "[hodnoty]\r\nPRAH=7\r\nDIR=/x\r\n"},
      {"further sections and comments",
       "; head\n[A]\n a = 1 \n; in A\n\n\n[HODNOTY]\nprah=1\n;tail\n[B]\ny=2",
       "; head\r\n[A]\r\na=1\r\n; in A\r\n\r\n[HODNOTY]\r\nprah=7\r\n;tail\r\nDir=/x\r\n"
       "\r\n[B]\r\ny=2\r\n"},
      {"missing section at the end", "[A]\r\nx=1\r\n\r\n",
       "[A]\r\nx=1\r\n\r\n[HODNOTY]\r\nprah=7\r\nDir=/x\r\n"},
      {"lines before the first section and stray lines stay",
       "stray\r\nprah = 3\r\n[HODNOTY]\r\nnot a key\r\n",
       "stray\r\nprah = 3\r\n[HODNOTY]\r\nnot a key\r\nprah=7\r\nDir=/x\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[HODNOTY]\rprah=1\r",
       "\xEF\xBB\xBF[HODNOTY]\r\nprah=7\r\nDir=/x\r\n"},
      {"empty text", "", "[HODNOTY]\r\nprah=7\r\nDir=/x\r\n"},
  };
  for (const auto& c : cases) {
    IniFile ini = IniFile::parse(c.before);
    ini.writeString("HODNOTY", "prah", "7");
    ini.writeString("HODNOTY", "Dir", "/x");
    EXPECT_EQ(ini.serialize(), c.after) << c.name;
  }
}

TEST(IniFile, RefusesALineBreakInAValue) {
  IniFile ini;
  EXPECT_EQ(errorOf([&] { ini.writeString("HODNOTY", "Dir", "/a\n[B]"); }),
            "The value of \"Dir\" holds a line break");
  // The refusal comes before any change: not even an empty [HODNOTY] section is left behind.
  EXPECT_EQ(ini.serialize(), "");
}

TEST(IniFile, RefusesAFileTooLargeForSettingsOrInUtf16) {
  TempDir dir;
  const std::string head = "[HODNOTY]\r\nprah=7\r\n;";
  // The filler follows a ";", so it is one long comment, and the text is exactly
  // MaxSettingsFileBytes long, the last size accepted.
  const std::string largest = head + std::string(MaxSettingsFileBytes - head.size(), 'x');
  putFile(dir.file("largest.ini"), largest);
  EXPECT_EQ(IniFile::load(dir.file("largest.ini")).readString("HODNOTY", "prah"), "7");
  putFile(dir.file("larger.ini"), largest + ";");
  putFile(dir.file("huge.ini"), "[HODNOTY]\r\n");
  std::filesystem::resize_file(dir.file("huge.ini"), std::uintmax_t(2) << 30);  // sparse
  for (const char* name : {"larger.ini", "huge.ini"})
    EXPECT_EQ(errorOf([&] { IniFile::load(dir.file(name)); }),
              "Settings file \"" + dir.file(name) + "\" is larger than 1 MiB");
  // The length is passed because the text holds zero bytes; without it the string would end at the
  // first one.
  putFile(dir.file("le.ini"), std::string("\xFF\xFE[\0H\0", 6));
  putFile(dir.file("be.ini"), std::string("\xFE\xFF\0[\0H", 6));
  for (const char* name : {"le.ini", "be.ini"})
    EXPECT_EQ(errorOf([&] { IniFile::load(dir.file(name)); }),
              "Settings file \"" + dir.file(name) + "\" is in UTF-16; settings are read as UTF-8 only");
}

// A rewrite that would carry a file past the limit is refused and the file stays as it was;
// one that ends exactly at the limit is saved.
TEST(IniFile, RefusesARewriteThatWouldPassTheSizeLimit) {
  TempDir dir;
  const std::string path = dir.file("MEMO.ini");
  const std::string added = "Dir=/data/fibres\r\n";
  for (const std::size_t room : {added.size(), added.size() - 1}) {
    const std::string head = "[HODNOTY]\r\nprah=7\r\n;";
    // The stored text is MaxSettingsFileBytes - room bytes long, its 2 being the closing CRLF.
    // Writing Dir adds 18 bytes, so a room of 18 ends exactly at the limit and a room of 17 ends
    // one byte past it.
    const std::string stored =
        head + std::string(MaxSettingsFileBytes - room - head.size() - 2, 'x') + "\r\n";
    putFile(path, stored);
    IniFile ini = IniFile::load(path);
    ini.writeString("HODNOTY", "Dir", "/data/fibres");
    if (room == added.size()) {
      ini.save(path);
      EXPECT_EQ(contentOf(path).size(), MaxSettingsFileBytes);
    } else {
      EXPECT_EQ(errorOf([&] { ini.save(path); }),
                "Settings file \"" + path + "\" would grow larger than 1 MiB; it is left as it was");
      EXPECT_EQ(contentOf(path), stored);
    }
  }
}

TEST(IniFile, RefusesToReplaceAFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("MEMO.ini"));
  EXPECT_EQ(errorOf([&] { IniFile().save(dir.file("MEMO.ini")); }),
            "Unable to create file \"" + dir.file("MEMO.ini") + "\"");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("MEMO.ini")));
}

}  // namespace
}  // namespace merovac

