#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

TEST(PathInFolder, JoinsWithTheSystemsSeparatorAndKeepsTheFolderAsItIs) {
  const std::string s(1, char(std::filesystem::path::preferred_separator));
  struct Case {
    std::string folder, name, joined;
  };
  std::vector<Case> cases{
      {"pics", "a.bmp", "pics" + s + "a.bmp"},
      {"vlákna ž", "další vlákno.bmp", "vlákna ž" + s + "další vlákno.bmp"},
      {"pics" + s, "a.bmp", "pics" + s + s + "a.bmp"},
      {"", "a.bmp", "a.bmp"},
      {s, "a.bmp", s + "a.bmp"},  // on Windows "\\a.bmp" would be a network share
  };
  // A drive root, where the system has drive names.
  if (std::filesystem::path("C:\\").has_root_name()) cases.push_back({"C:\\", "a.bmp", "C:\\\\a.bmp"});
  for (const Case& c : cases)
    EXPECT_EQ(pathInFolder(c.folder, c.name), c.joined) << "folder \"" << c.folder << "\"";
}

}  // namespace
}  // namespace merovac
