#include "formats/picture_folder.hpp"

#include <algorithm>
#include <filesystem>

#include "formats/file_name_order.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool endsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                    [](char a, char b) { return a == asciiLower(b); });
}

bool isPictureName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  return endsWithIgnoringCase(name, ".png") || endsWithIgnoringCase(name, ".bmp") ||
         endsWithIgnoringCase(name, ".jpg");
}

}  // namespace

std::vector<std::string> pictureNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(pathFromUtf8(folder), error), end;
       !error && entry != end; entry.increment(error)) {
    std::string name = utf8FromPath(entry->path().filename());
    std::error_code typeError;
    if (isPictureName(name) && entry->is_regular_file(typeError)) names.push_back(std::move(name));
  }
  if (error) throw Error("Unable to read folder \"" + folder + "\"");
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return fileNameLess(a, b); });
  return names;
}

std::vector<std::string> picturesInFolder(const std::string& folder) {
  std::vector<std::string> paths;
  for (const std::string& name : pictureNames(folder))
    paths.push_back(utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name)));
  return paths;
}

}  // namespace merovac
