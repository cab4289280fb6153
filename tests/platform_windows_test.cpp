// The platform layer on Windows: binary files under UTF-8 names, the safe writer's
// replacement of existing and read-only files and its clean-up on Ctrl+C, devices refused,
// and names that differ in letter case only telling the same file.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "settings/ini_file.hpp"
#include "platform/bounded_read.hpp"
#include "platform/file_identity.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;
using test::errorOf;
using test::TempDir;

// Bytes that text mode would change: LF, CR LF, and Ctrl-Z, which ends a text-mode read.
const std::string textModeBytes = "a\nb\r\nc\x1A" "d\n";

// The span borrows the string's buffer. A temporary passed in, as in bytesOf("old"), lives only to
// the end of the full call, so the span must not be kept beyond it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string readWhole(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  InputFile(path).read(bytes, 1 << 20);
  return {bytes.begin(), bytes.end()};
}

// The order of a directory listing is unspecified, so callers compare a list of one name or only
// the count.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pathFromUtf8(folder)))
    names.push_back(utf8FromPath(entry.path().filename()));
  return names;
}

TEST(WindowsFiles, KeepEveryByteUnderAUtf8NameAndReplaceTwiceInARow) {
  TempDir dir;
  const std::string folder = dir.file("slo\xC5\xBEka s mezerou");  // složka
  fs::create_directory(pathFromUtf8(folder));
  const std::string name = "dal\xC5\xA1\xC3\xAD vl\xC3\xA1kno.png";  // další vlákno
  const std::string path = utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name));
  // The first round creates the file and the next two replace it. The lengths go 9, 15, 1, so
  // bytes left over from a longer content would show in the last round.
  for (const std::string& content : {textModeBytes, textModeBytes + "second", std::string("x")}) {
    writeFileBytes(path, bytesOf(content));
    EXPECT_EQ(readWhole(path), content);
  }
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{name});
}

TEST(WindowsFiles, TextThatIsNoUtf8BecomesAReplacementCharacterNotAnError) {
  // The byte FF never occurs in UTF-8 and turns into U+FFFD, which is EF BF BD. The literals are
  // split because b and d would otherwise be read as further hex digits.
  EXPECT_EQ(utf8FromPath(pathFromUtf8("a\xFF" "b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8FromPath(fs::path(L"c\xD800" "d")), "c\xEF\xBF\xBD" "d");  // a lone surrogate
}

TEST(WindowsFiles, TheWriterRefusesReadOnlyFilesAndFoldersAndKeepsTheOldContent) {
  TempDir dir;
  const std::string readOnly = dir.file("read-only.ini");
  writeFileBytes(readOnly, bytesOf("old"));
  // Windows has one read-only attribute instead of separate write bits, so all three are removed
  // to set it.
  fs::permissions(pathFromUtf8(readOnly), fs::perms::owner_write | fs::perms::group_write |
                                              fs::perms::others_write,
                  fs::perm_options::remove);
  const std::string folder = dir.file("folder.ini");
  fs::create_directory(pathFromUtf8(folder));
  for (const std::string& path : {readOnly, folder})
    EXPECT_EQ(errorOf([&] { writeFileBytes(path, bytesOf("new")); }),
              "Unable to create file \"" + path + "\"");
  EXPECT_EQ(readWhole(readOnly), "old");
  // A plain Windows delete refuses a read-only file, so write permission comes back before the
  // folder is cleaned up.
  fs::permissions(pathFromUtf8(readOnly), fs::perms::owner_write, fs::perm_options::add);
  // The two entries are the file and the folder; a third would be a temporary left by a refused
  // write.
  EXPECT_EQ(namesIn(dir.path().string()).size(), 2u);
}

TEST(WindowsFiles, AnUncommittedReplacementLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("MEMO.ini");
  writeFileBytes(path, bytesOf("old"));
  {
    // The inner block ends the replacement's life with nothing committed, before the checks look
    // at the folder.
    FileReplacement replacement(path);
    replacement.write("new");
  }
  EXPECT_EQ(readWhole(path), "old");
  EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"MEMO.ini"});
}

TEST(WindowsFilesDeathTest, CtrlCRemovesTheTemporaryFileOfAnUnfinishedReplacement) {
  // The child of a death test runs the test again from its start, so the folder has a name
  // both processes know.
  const fs::path folder = fs::temp_directory_path() / "merovac-ctrl-c-test";
  // Clears what an earlier run left. The child also passes here and builds the folder anew while
  // the parent waits, so the parent must hold no file open in it.
  fs::remove_all(folder);
  fs::create_directory(folder);
  const std::string path = utf8FromPath(folder / "table.csv");
  writeFileBytes(path, bytesOf("old"));
  // The predicate takes any exit status and the empty pattern any output, so this asks only that
  // the child ends; the checks after it carry the test. The clean-up is installed inside the
  // statement, so it and the signal stay in the child.
  EXPECT_EXIT(
      {
        removeTemporaryFilesOnTermination();
        FileReplacement replacement(path);
        replacement.write("new");
        std::raise(SIGINT);
      },
      [](int) { return true; }, "");
  EXPECT_EQ(readWhole(path), "old");
  EXPECT_EQ(namesIn(utf8FromPath(folder)), std::vector<std::string>{"table.csv"});
  fs::remove_all(folder);
}

TEST(WindowsFiles, ReadingRefusesFoldersAndDevicesAndTellsAMissingFile) {
  TempDir dir;
  fs::create_directory(pathFromUtf8(dir.file("folder.bmp")));
  // NUL and CON are reserved names that Windows resolves to devices, so they are given without a
  // folder.
  for (const std::string& path : {dir.file("folder.bmp"), std::string("NUL"), std::string("CON")})
    EXPECT_EQ(errorOf([&] { InputFile{path}; }), "Unable to open file \"" + path + "\"") << path;
  EXPECT_FALSE(InputFile::openIfPresent(dir.file("missing.ini")));
  // Windows reports a missing folder with another error code than a missing file; both must count
  // as absent, without an exception.
  EXPECT_FALSE(InputFile::openIfPresent(dir.file("missing/MEMO.ini")));
}

TEST(WindowsFiles, ASettingsFileIsReadPastACtrlZ) {
  TempDir dir;
  const std::string path = dir.file("MEMO.ini");
  // The Ctrl-Z stands before prah, so a text-mode read would end in the Dir line and never reach
  // the 7.
  writeFileBytes(path, bytesOf("[HODNOTY]\r\nDir=\x1A\r\nprah=7\r\n"));
  EXPECT_EQ(IniFile::load(path).readString("HODNOTY", "prah"), "7");
}

TEST(WindowsFiles, NamesThatDifferInLetterCaseAreOneFile) {
  TempDir dir;
  const std::string folder = dir.file("Case");
  fs::create_directory(pathFromUtf8(folder));
  writeFileBytes(folder + "\\odd.png", bytesOf("picture"));
  // Each pair: two spellings and whether they name one file.
  const struct {
    std::string first, second;
    bool same;
  } cases[] = {
      {dir.file("CASE\\ODD.PNG"), dir.path().string() + "/case/odd.png", true},
      {dir.file("Case\\..\\case\\odd.png"), dir.file("Case\\odd.png"), true},
      {dir.file("case\\NEW.csv"), dir.file("CASE\\new.CSV"), true},  // missing file
      {dir.file("Out\\\xC4\x8C.png"), dir.file("OUT\\\xC4\x8D.png"), true},  // missing folder; Č č
      {dir.file("Case\\odd.png"), dir.file("Case\\odd.bmp"), false},
  };
  // The pairs with a missing file or folder have nothing on disk to compare, so their match must
  // come from the names. Č and č are C4 8C and C4 8D, which folding ASCII letters alone would keep
  // apart.
  for (const auto& c : cases) EXPECT_EQ(sameFile(c.first, c.second), c.same) << c.first << " " << c.second;
}

}  // namespace
}  // namespace merovac
