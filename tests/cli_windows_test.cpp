// The command line on Windows: wildcards expanded by the program, paths printed and written
// with "\" only, and folders past the classic 260-character limit.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.hpp"
#include "picture_files/picture_folder.hpp"
#include "platform/bounded_read.hpp"
#include "platform/folders.hpp"
#include "platform/safe_write.hpp"
#include "platform/windows_text.hpp"
#include "report/xlsx_table.hpp"
#include "tests/cli_support.hpp"

namespace merovac::cli {
namespace {

using test::TempDir;

// Reads through InputFile because the long-folder test uses this on results whose paths are over
// 300 characters.
std::string readWhole(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  InputFile(path).read(bytes, 1 << 24);
  return {bytes.begin(), bytes.end()};
}

// Parses without running anything, so a list of several names for one pattern shows that
// parseOptions itself does the expanding.
std::vector<std::string> inputsOf(const std::vector<std::string>& args) {
  return parseOptions(args, point).inputs;
}

// Names are created out of order and in mixed case. "*.bmp" has to find A.BMP too, and "?.bmp"
// takes exactly one character before the dot, which drops ab.bmp and sub.bmp.
TEST(WindowsCommandLine, ExpandsWildcardsInTheLastPartInTheFileListsOrder) {
  TempDir dir;
  const std::string d = dir.file("");
  for (const char* name : {"b.bmp", "A.BMP", "c.png", "ab.bmp"}) writeFibre(dir, name, 1);
  // A folder whose name fits the pattern: it is expanded like a file, and being empty it adds no
  // rows and no failure to the run below.
  CreateDirectoryW(windows::systemPath(dir.file("sub.bmp")).c_str(), nullptr);
  const struct {
    std::string argument;
    std::vector<std::string> inputs;
  } cases[] = {
      {d + "*.bmp", {d + "A.BMP", d + "ab.bmp", d + "b.bmp", d + "sub.bmp"}},
      {d + "?.bmp", {d + "A.BMP", d + "b.bmp"}},
      {d + "*.PNG", {d + "c.png"}},
      {d + "none*.bmp", {d + "none*.bmp"}},  // nothing matches: the argument as it is
      {d + "s*\\x.bmp", {d + "s*\\x.bmp"}},  // only the last part is a pattern
  };
  for (const auto& c : cases) EXPECT_EQ(inputsOf({c.argument}), c.inputs) << c.argument;
  // After "--" an argument is still expanded; it only stops being read as an option.
  EXPECT_EQ(inputsOf({"--", d + "a*"}), (std::vector<std::string>{d + "A.BMP", d + "ab.bmp"}));

  // Measured like the files named one by one; a folder matched stands for its pictures.
  const CliResult result = runWith({"--csv", "-", d + "*.bmp"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\n" + d + "ab.bmp,measured,"), std::string::npos) << result.out;
  // The whole table is compared, so order, paths and values must match those of the four inputs
  // given one by one.
  EXPECT_EQ(runWith({"--csv", "-", d + "A.BMP", d + "ab.bmp", d + "b.bmp", d + "sub.bmp"}).out,
            result.out);
}

// A user named Jiří has a TEMP outside the ANSI code page; the workbook, made in memory, is
// written all the same, into a folder of such letters too.
TEST(WindowsCommandLine, WritesTheWorkbookWhateverTemp) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  CreateDirectoryW(windows::systemPath(dir.file("Žluťoučký kůň")).c_str(), nullptr);
  const std::string book = dir.file("Žluťoučký kůň\\výsledky.xlsx");
  std::vector<wchar_t> temp(32768), tmp(32768);
  const DWORD tempLength = GetEnvironmentVariableW(L"TEMP", temp.data(), DWORD(temp.size()));
  const DWORD tmpLength = GetEnvironmentVariableW(L"TMP", tmp.data(), DWORD(tmp.size()));
  const wchar_t* czech = L"C:\\tmp\\Jiří\\Dočasné soubory Žluťoučký";
  _wputenv_s(L"TEMP", czech);
  _wputenv_s(L"TMP", czech);
  const CliResult result = runWith({"--quiet", "--xlsx", book, picture});
  _wputenv_s(L"TEMP", tempLength > 0 ? temp.data() : L"");
  _wputenv_s(L"TMP", tmpLength > 0 ? tmp.data() : L"");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readWhole(book).substr(0, 2), "PK");
}

TEST(WindowsCommandLine, PathsArePrintedAndWrittenWithBackslashesOnly) {
  TempDir dir;
  writeFibre(dir, "fibre.bmp", 2);
  std::string slashed = dir.file("");
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::vector<std::string> args = {"--csv", slashed + "t.csv", "--overlay", "//server/share/o",
                                   "--report", "a/r.html", "--settings", "C://s/MEMO.ini", "--xlsx", "b/t.xlsx", slashed};
  const Options o = parseOptions(args, point);
  EXPECT_EQ(o.csv, dir.file("t.csv"));
  EXPECT_EQ(o.overlayFolder, "\\\\server\\share\\o");
  EXPECT_EQ(o.report, "a\\r.html");
  EXPECT_EQ(o.settingsFile, "C:\\\\s\\MEMO.ini");  // a doubled separator stays
  EXPECT_EQ(o.xlsx, "b\\t.xlsx");
  EXPECT_EQ(o.inputs, std::vector<std::string>{dir.file("")});

  const CliResult result = runWith({"--csv", slashed + "t.csv", slashed, slashed + "none.bmp"});
  EXPECT_EQ(result.status, 1);
  const std::string table = readWhole(dir.file("t.csv"));
  EXPECT_NE(table.find("\n" + dir.file("fibre.bmp") + ",measured,"), std::string::npos) << table;
  EXPECT_NE(result.err.find("Unable to open file \"" + dir.file("none.bmp") + "\""),
            std::string::npos)
      << result.err;
  EXPECT_EQ((result.err + table).find('/'), std::string::npos) << result.err << table;
}

// `folder` (ending in "\\") and all it holds.
void removeTree(const std::string& folder) {
  // A folder that cannot be listed counts as empty. Contents go first, since RemoveDirectoryW
  // removes only an empty folder; the closing "\\" is passed down because names are appended to it
  // directly.
  for (const FolderEntry& entry : folderEntries(folder).value_or(std::vector<FolderEntry>{})) {
    if (entry.isFile) DeleteFileW(windows::systemPath(folder + entry.name).c_str());
    else removeTree(folder + entry.name + "\\");
  }
  RemoveDirectoryW(windows::systemPath(folder).c_str());
}

// Three nested folders of 100 letters each, made and removed through the extended form: the
// C runtime's own folder calls stop at 260 characters.
class LongFolder {
 public:
  // The first level adds nothing and creates top_ itself; the next two add 101 characters each.
  // With the temporary folder in front, path_ ends over 303 characters long. Each level is created
  // in turn because CreateDirectoryW makes only the last folder of a path.
  explicit LongFolder(const TempDir& dir) : top_(dir.file("") + std::string(100, 'a') + "\\") {
    path_ = top_;
    for (const std::string& level : {std::string(), std::string(100, 'b') + "\\", std::string(100, 'c') + "\\"}) {
      path_ += level;
      // EXPECT and not ASSERT, as gtest's ASSERT macros return from the function and cannot be
      // used in a constructor.
      EXPECT_TRUE(CreateDirectoryW(windows::systemPath(path_).c_str(), nullptr)) << path_.size();
    }
  }
  // Starts from top_, so all three levels go along with whatever a run wrote there. Declared after
  // its TempDir, a LongFolder is destroyed before it.
  ~LongFolder() { removeTree(top_); }
  const std::string& path() const { return path_; }

 private:
  std::string top_;
  std::string path_;
};

TEST(WindowsCommandLine, AFolderPastTheClassicPathLimitIsMeasuredAndWrittenInto) {
  TempDir dir;
  LongFolder folder(dir);
  const std::string d = folder.path();
  ASSERT_GT(d.size(), 300u);
  // The pictures are drawn in the short folder and then copied in; TRUE makes the copy fail if the
  // target already exists.
  for (const char* name : {"one.bmp", "two.bmp"}) {
    const std::string picture = writeFibre(dir, name, 3);
    ASSERT_TRUE(CopyFileW(windows::systemPath(picture).c_str(),
                          windows::systemPath(d + name).c_str(), TRUE));
  }
  ASSERT_TRUE(isFolder(d));
  writeFileText(d + "MEMO.ini", "[HODNOTY]\r\nprah=43\r\n");
  // The same folder given two ways: by name without its closing separator, then as a pattern. The
  // second pass writes over the table, overlays and report of the first.
  for (const std::string& input : {d.substr(0, d.size() - 1), d + "*.bmp"}) {
    const CliResult result = runWith({"--quiet", "--settings", d + "MEMO.ini", "--csv", d + "t.csv",
                                      "--overlay", d + "o", "--report", d + "r.html", input});
    EXPECT_EQ(result.status, 0) << input << "\n" << result.err;
    const std::string table = readWhole(d + "t.csv");
    EXPECT_NE(table.find("\n" + d + "two.bmp,measured,"), std::string::npos) << table;
    // A PNG file starts with the byte 0x89 followed by the letters "PNG", hence the offset of 1.
    EXPECT_EQ(readWhole(d + "o\\one.png").substr(1, 3), "PNG");
    EXPECT_NE(readWhole(d + "r.html").find("two.bmp"), std::string::npos);
    EXPECT_NE(readWhole(d + "r.html").find("id=\"prah\">43<"), std::string::npos);  // the stored threshold
  }
}

// A file marked hidden is left out of a folder's pictures, as a name beginning with a dot is.
TEST(CliWindows, AFolderLeavesOutAPictureMarkedHidden) {
  TempDir dir;
  // One name to be hidden by attribute, one plain, one starting with a dot. The content "x" is no
  // picture, so the list cannot depend on the files being readable as pictures.
  for (const char* name : {"skrytý.bmp", "viditelný.bmp", ".tečka.bmp"})
    std::ofstream(pathFromUtf8(dir.file(name))) << "x";
  ASSERT_TRUE(SetFileAttributesW(windows::wideFromUtf8(dir.file("skrytý.bmp")).c_str(),
                                 FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(pictureNames(utf8FromPath(dir.path())), std::vector<std::string>{"viditelný.bmp"});
}

// A list saved in the ANSI code page names no file: it is refused, and one in UTF-16 with its
// byte-order mark (Windows PowerShell's ">") is read.
TEST(CliWindows, ReadsAListInUtf8OrUtf16AndRefusesOneInTheCodePage) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "Jiří.bmp", 1);
  const std::wstring wide = L"\uFEFF" + windows::wideFromUtf8(picture) + L"\r\n";
  writeFileBytes(dir.file("utf16.txt"),
                 {reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size() * 2});
  const CliResult utf16 = runWith({"--csv", "-", "--files-from", dir.file("utf16.txt")});
  EXPECT_EQ(utf16.status, 0) << utf16.err;
  EXPECT_NE(utf16.out.find("\n" + picture + ",measured,"), std::string::npos) << utf16.out;

  writeFileText(dir.file("ansi.txt"), dir.file("Jir") + "\xF8.bmp\r\n");  // ř in code page 1250
  const CliResult ansi = runWith({"--files-from", dir.file("ansi.txt")});
  EXPECT_EQ(ansi.status, 2);
  EXPECT_EQ(ansi.err.substr(0, ansi.err.find('\n')),
            "merovac-cli: --files-from: " + dir.file("ansi.txt") +
                ": line 1 is not UTF-8: save the list as UTF-8");
}

}  // namespace
}  // namespace merovac::cli
