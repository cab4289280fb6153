/*
 * Tells what a path names and lists a folder through the Win32 API, with UTF-8 text on the outside
 * and wide text inside. A path goes through systemPath, then its attributes are read with links
 * followed. The two predicates and the listing all judge that same kind of attribute word, so a
 * link to a file counts as a file both when asked about directly and when listed. Nothing is kept
 * between calls.
 */
#include <windows.h>

#include "platform/folders.hpp"
#include "platform/windows_text.hpp"

namespace merovac {
namespace {

// The attributes of what `path` names, through links; INVALID_FILE_ATTRIBUTES when nothing
// is there or it cannot be reached.
DWORD targetAttributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the reparse-point test, so it is
  // compared first.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return attributes;
  // No access asked for: only the target's information is read. Backup semantics open folders.
  const HANDLE target = CreateFileW(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(target, &information) != 0;
  CloseHandle(target);
  return known ? information.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool isPlainFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

bool isFolder(const std::string& path) {
  const DWORD attributes = targetAttributes(windows::systemPath(path));
  // Without the first comparison a missing path would count as a folder, since the failure value
  // has the directory bit set too.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile(const std::string& path) { return isPlainFile(targetAttributes(windows::systemPath(path))); }

std::optional<std::vector<FolderEntry>> folderEntries(const std::string& folder) {
  std::wstring base = windows::wideFromUtf8(folder);
  // "data" becomes "data\", but "C:" stays as it is: "C:\" would mean the drive's root instead of
  // its current folder.
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/' && base.back() != L':')
    base += L'\\';
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(windows::systemPath(base + L"*").c_str(),
                                         FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty drive root has not even "." to give.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && isFolder(folder))
      return std::vector<FolderEntry>{};
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A link whose target cannot be reached is still listed, but not as a plain file. Hidden is
    // judged below by the link's own attributes, not the target's.
    const DWORD attributes = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT
                                 ? targetAttributes(windows::systemPath(base + name))
                                 : found.dwFileAttributes;
    const bool hidden = name.starts_with(L'.') || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    entries.push_back({windows::utf8FromWide(name), isPlainFile(attributes), hidden});
  } while (FindNextFileW(search, &found));
  // Read before FindClose, which may change the last error. A listing that broke off part-way is
  // given up as a whole.
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (!complete) return std::nullopt;
  return entries;
}

}  // namespace merovac
