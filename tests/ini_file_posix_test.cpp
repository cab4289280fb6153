// The settings file among POSIX files: pipes, file modes and symbolic links.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "settings/ini_file.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

TEST(IniFile, LoadsAMissingFileAsEmptyAndRefusesAnUnreadableOne) {
  test::TempDir dir;
  EXPECT_EQ(IniFile::load(dir.file("MEMO.ini")).serialize(), "");
  std::filesystem::create_directory(dir.file("folder.ini"));
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
  // plain open in load would hang the test instead of failing it.
  mkfifo(dir.file("pipe.ini").c_str(), 0644);
  for (const char* name : {"folder.ini", "pipe.ini"})
    EXPECT_EQ(test::errorOf([&] { IniFile::load(dir.file(name)); }),
              "Unable to open file \"" + dir.file(name) + "\"");
}

TEST(IniFile, SavesAndReplacesTheFileWholeLeavingNoTemporaryFile) {
  test::TempDir dir;
  const std::string path = dir.file("MEMO.ini");
  IniFile ini;
  ini.writeString("HODNOTY", "prah", "1");
  ini.save(path);
  EXPECT_EQ(test::contentOf(path), "[HODNOTY]\r\nprah=1\r\n");
  // Sets a known mode so that the check after the second save shows the permissions survive the
  // replacement.
  chmod(path.c_str(), 0640);
  ini.writeString("HODNOTY", "prah", "2");
  ini.save(path);
  EXPECT_EQ(test::contentOf(path), "[HODNOTY]\r\nprah=2\r\n");
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  // The empty braces make the end iterator, so this counts directory entries: 1 means only the
  // settings file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(IniFile, SavingThroughALinkReplacesOrCreatesTheLinksTarget) {
  // On the second pass the link dangles: load must treat it as a missing file, and save must
  // create what it points to.
  for (const bool targetExists : {true, false}) {
    test::TempDir dir;
    if (targetExists) test::putFile(dir.file("real.ini"), "[HODNOTY]\r\n");
    // The relative target is resolved from the link's folder, not from the working directory.
    std::filesystem::create_symlink("real.ini", dir.file("MEMO.ini"));
    IniFile ini = IniFile::load(dir.file("MEMO.ini"));
    ini.writeString("HODNOTY", "prah", "5");
    ini.save(dir.file("MEMO.ini"));
    // Renaming a new file onto the link's own path would replace the link and leave the target
    // untouched.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("MEMO.ini"))) << targetExists;
    EXPECT_EQ(test::contentOf(dir.file("real.ini")), "[HODNOTY]\r\nprah=5\r\n") << targetExists;
  }
}

TEST(IniFile, RefusesToSaveThroughALoopOfLinks) {
  test::TempDir dir;
  // A link may be created before its target exists, which lets the two point at each other.
  std::filesystem::create_symlink("b.ini", dir.file("a.ini"));
  std::filesystem::create_symlink("a.ini", dir.file("b.ini"));
  EXPECT_EQ(test::errorOf([&] { IniFile().save(dir.file("a.ini")); }),
            "Unable to create file \"" + dir.file("a.ini") + "\"");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("a.ini")));
}

// Read-only means without any write permission bit, which holds for the superuser as well.
TEST(IniFile, NeverReplacesAReadOnlyFileOrAFileInAReadOnlyFolder) {
  const char* old = "; old\r\n[HODNOTY]\r\nprah=1\r\n";
  IniFile ini = IniFile::parse(old);
  ini.writeString("HODNOTY", "prah", "2");
  // Renaming over a file needs write permission on the folder, not on the file, so the first case
  // fails only if save looks at the file's own mode. In the second case, writing in place would
  // succeed, yet it must be refused too. The third case never uses fileMode.
  const struct {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    bool fileExists;
  } cases[] = {
      {"read-only file", 0444, 0755, true},
      {"existing file in a read-only folder", 0644, 0555, true},
      {"new file in a read-only folder", 0644, 0555, false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string folder = dir.file("settings");
    const std::string path = folder + "/MEMO.ini";
    std::filesystem::create_directory(folder);
    if (c.fileExists) {
      test::putFile(path, old);
      chmod(path.c_str(), c.fileMode);
    }
    // Comes after the file is put in place, since an ordinary user can't create one in a folder of
    // mode 0555.
    chmod(folder.c_str(), c.folderMode);
    EXPECT_EQ(test::errorOf([&] { ini.save(path); }), "Unable to create file \"" + path + "\"") << c.name;
    // Deleting entries needs write permission on their folder, so it is restored before the
    // temporary directory goes out of scope.
    chmod(folder.c_str(), 0755);
    if (c.fileExists) {
      EXPECT_EQ(test::contentOf(path), old) << c.name;
    }
    // A refused save must leave no temporary file behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), c.fileExists ? 1 : 0)
        << c.name;
  }
}

}  // namespace
}  // namespace merovac
