/*
 * Collects the entries of one folder, without its subfolders, that pass a name test and then a
 * file type test, sorts the bare names and joins them to the folder; an error while listing
 * discards the names gathered so far.
 */
#include "cli/picture_folder.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

namespace merovac::cli {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only the name's characters are lowered, so `suffix` must already be in lower case.
bool endsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                    [](char a, char b) { return a == asciiLower(b); });
}

bool isPictureName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char* extension : {".png", ".bmp", ".jpg", ".jpeg", ".tif", ".tiff"})
    if (endsWithIgnoringCase(name, extension)) return true;
  return false;
}

bool nameOrder(const std::string& a, const std::string& b) {
  const auto lowerLess = [](char x, char y) {
    // Unsigned, so that UTF-8 bytes above 0x7F sort after ASCII even where char is signed.
    return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowerLess)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowerLess)) return false;
  // "A.png" and "a.png" tie in both comparisons above; their bytes then put "A.png" first.
  return a < b;
}

}  // namespace

std::vector<std::string> picturesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(pathFromUtf8(folder), error), end; !error && entry != end;
       entry.increment(error)) {
    std::string name = utf8FromPath(entry->path().filename());
    // Kept apart from `error`, which ends the loop: an entry whose type cannot be read is just
    // skipped.
    std::error_code typeError;
    if (isPictureName(name) && entry->is_regular_file(typeError)) names.push_back(std::move(name));
  }
  if (error) throw Error("Unable to read folder \"" + folder + "\"");
  std::sort(names.begin(), names.end(), nameOrder);
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name)));
  return paths;
}

}  // namespace merovac::cli
