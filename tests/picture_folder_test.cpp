#include "picture_files/picture_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture_files/file_name_order.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

// Each row in the order a Czech user expects, left to right.
TEST(FileNameOrder, FollowsTheCzechAlphabet) {
  const std::vector<std::vector<std::string>> rows = {
      {"cz.bmp", "ča.bmp", "Čb.bmp", "d.bmp"},        // č is a letter after c
      {"hz.bmp", "chata.bmp", "Chyba.bmp", "i.bmp"},  // ch is one letter after h
      {"rz.bmp", "řa.bmp", "s.bmp", "sz.bmp", "šb.bmp", "t.bmp"},
      {"zz.bmp", "žába.bmp", "Žb.bmp"},
      {"abel.bmp", "ábel.bmp", "abf.bmp"},  // á is a, told apart only on a tie
      {"de.bmp", "ďe.bmp", "df.bmp"},
      {"ů1.bmp", "u2.bmp", "ú3.bmp"},
      {"ö1.bmp", "o2.bmp"},                             // any Latin letter with its base
      {"a.bmp", "A.bmp", "ab.bmp"},                     // lower case first, on a tie
      {"E.JPG", "empty.bmp"},                           // the dot before the letters
      {" a.bmp", "1.bmp", "9.bmp", "_a.bmp", "a.bmp"},  // spaces, signs and digits first
      {"ž.bmp", "ß.bmp", "ω.bmp", "ё.bmp", "中.bmp"},   // other characters after the letters
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      EXPECT_FALSE(fileNameLess(row[i], row[i])) << row[i];
      for (std::size_t j = i + 1; j < row.size(); ++j) {
        EXPECT_TRUE(fileNameLess(row[i], row[j])) << row[i] << " before " << row[j];
        EXPECT_FALSE(fileNameLess(row[j], row[i])) << row[i] << " before " << row[j];
      }
    }
  }
}

// The order is total: names that differ in their bytes only (a stray byte, a decomposed
// accent) are still told apart, the same way whichever comes first.
TEST(FileNameOrder, TellsEveryTwoDifferentNamesApart) {
  const std::vector<std::string> names = {"a.bmp",    "A.bmp",        "á.bmp",    "a\xcc\x81.bmp",
                                          "\xc3.bmp", "\xc3\xa1.bmp", "\xff.bmp", "ch.bmp",
                                          "cH.bmp",   "CH.bmp",       "c.bmp",    "h.bmp"};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      if (a == b) continue;
      EXPECT_NE(fileNameLess(a, b), fileNameLess(b, a)) << a << " / " << b;
    }
  }
}

TEST(PictureFolder, ListsThePicturesInCzechOrder) {
  test::TempDir dir;
  for (const char* name : {"d.bmp", "Čb.bmp", "cz.bmp", "ča.bmp", "chata.PNG", "hrad.jpg",
                           ".skryty.bmp", "poznamka.txt", "obrazek.jpeg", "snimek.TIF", "stranky.tiff"})
    std::ofstream(pathFromUtf8(dir.file(name))) << "x";
  std::filesystem::create_directory(pathFromUtf8(dir.file("slozka.bmp")));

  const std::vector<std::string> expected = {"cz.bmp",   "ča.bmp",      "Čb.bmp",
                                             "d.bmp",    "hrad.jpg",    "chata.PNG",
                                             "obrazek.jpeg", "snimek.TIF", "stranky.tiff"};
  EXPECT_EQ(pictureNames(utf8FromPath(dir.path())), expected);
  std::vector<std::string> paths;
  for (const std::string& name : expected) paths.push_back(dir.file(name));
  EXPECT_EQ(picturesInFolder(utf8FromPath(dir.path())), paths);
}

TEST(PictureFolder, AFolderThatCannotBeReadIsAnError) {
  test::TempDir dir;
  const std::string missing = dir.file("chybí");
  try {
    pictureNames(missing);
    FAIL() << "listed " << missing;
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to read folder \"" + missing + "\"");
  }
}

}  // namespace
}  // namespace merovac
