/*
 * Answers folder questions through std::filesystem, using its error-code overloads so that a
 * missing or unreadable path gives false or nullopt instead of an exception.
 */
#include <filesystem>
#include <utility>

#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {

bool isFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(pathFromUtf8(path), error);
}

bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(pathFromUtf8(path), error);
}

std::optional<std::vector<FolderEntry>> folderEntries(const std::string& folder) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(pathFromUtf8(folder), error), end;
       !error && entry != end; entry.increment(error)) {
    // Kept apart from the loop's error, so an entry whose type cannot be told counts as no plain
    // file and the listing goes on.
    std::error_code typeError;
    std::string name = utf8FromPath(entry->path().filename());
    const bool hidden = name.starts_with('.');
    entries.push_back({std::move(name), entry->is_regular_file(typeError), hidden});
  }
  // A failure partway discards the entries gathered so far.
  if (error) return std::nullopt;
  return entries;
}

}  // namespace merovac
