// Inputs the fuzz targets found to break a rule, kept small and inline.

#include <gtest/gtest.h>

#include <string>

#include "settings/ini_file.hpp"
#include "settings/settings.hpp"

namespace merovac {
namespace {

// A settings text read, rewritten and read again gives the same values, and rewriting the
// rewrite changes nothing.
void expectRewriteKeepsTheSettings(const std::string& text) {
  const NumberSeparators separators;
  const IniFile original = IniFile::parse(text);
  const std::string rewritten = original.serialize();
  const IniFile reparsed = IniFile::parse(rewritten);
  const Settings before = readSettings(original, separators);
  const Settings after = readSettings(reparsed, separators);
  EXPECT_EQ(after.lpf1, before.lpf1);
  EXPECT_EQ(after.lpf2, before.lpf2);
  EXPECT_EQ(after.prah, before.prah);
  EXPECT_EQ(after.dir, before.dir);
  EXPECT_EQ(reparsed.serialize(), rewritten);
}

// The byte-order mark's bytes after a leading line break are not a mark, so the section
// behind them is no section; dropping the empty line made them one.
TEST(IniFile, regression_ByteOrderMarkBytesAfterALeadingLineBreak) {
  expectRewriteKeepsTheSettings("\r\xEF\xBB\xBF[HODNOTY]\r\nDir=\xBF[HO\xB9");
  expectRewriteKeepsTheSettings("\n\xEF\xBB\xBF[HODNOTY]\nprah=7\n");
}

}  // namespace
}  // namespace merovac
