#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/folders.hpp"
#include "platform/safe_write.hpp"
#include "platform/safe_write_shared.hpp"
#include "platform/temporary_files.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_text.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;
using replacement::Creation;

std::string systemCause(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring cause = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
  if (text) LocalFree(text);
  while (!cause.empty() && (cause.back() == L'\r' || cause.back() == L'\n' || cause.back() == L'.'))
    cause.pop_back();
  return windows::utf8FromWide(cause);
}

[[noreturn]] void cannotCreate(const std::string& path, DWORD error) {
  replacement::cannotCreate(path, systemCause(error));
}

[[noreturn]] void cannotWrite(const std::string& path, DWORD error) {
  replacement::cannotWrite(path, systemCause(error));
}

// A name Windows takes for a device whatever the folder and extension: "NUL", "aux.csv",
// "COM1.txt" (letter case, trailing spaces and dots do not matter).
bool isDeviceName(const fs::path& name) {
  std::wstring stem = name.wstring();
  stem = stem.substr(0, stem.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = wchar_t(std::towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" ||
      stem == L"CONIN$" || stem == L"CONOUT$")
    return true;
  // COM1..COM9 and LPT1..LPT9, also with the superscript digits ¹ ² ³.
  return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
         ((stem[3] >= L'1' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' ||
          stem[3] == L'\u00B3');
}

void refuseDeviceNames(const std::string& path) {
  for (const fs::path& part : pathFromUtf8(path).relative_path())
    if (isDeviceName(part)) replacement::cannotCreate(path, "a device name");
}

// Refuses what is there at `target` and cannot be replaced: a folder, a device, a read-only
// file. A folder's read-only flag means nothing on Windows, its permissions decide at creation.
void checkTarget(const std::string& path, const fs::path& target) {
  const DWORD attributes = GetFileAttributesW(windows::systemPath(target.native()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) cannotCreate(path, error);
    return;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) replacement::cannotCreate(path, "a folder");
  if (attributes & FILE_ATTRIBUTE_DEVICE) replacement::cannotCreate(path, "a device");
  if (attributes & FILE_ATTRIBUTE_READONLY) replacement::cannotCreate(path, "the file is read-only");
}

// The file that writing to `path` replaces: a symbolic link's target, existing or not.
fs::path resolveLinks(const std::string& path) {
  fs::path target = pathFromUtf8(path);
  std::error_code error;
  for (int links = 0; fs::is_symlink(target, error); ++links) {
    if (links == 40) replacement::cannotCreate(path, "a loop of links");
    const fs::path text = fs::read_symlink(target, error);
    if (error) replacement::cannotCreate(path, error.message());
    target = text.is_absolute() ? text : target.parent_path() / text;
  }
  return target;
}

}  // namespace

std::string writeErrorCause(int error) { return std::generic_category().message(error); }

void checkReplaceable(const std::string& path) {
  refuseDeviceNames(path);
  const fs::path target = resolveLinks(path);
  if (target.empty() || !target.has_filename()) replacement::cannotCreate(path, "a folder");
  checkTarget(path, target);
  // The nearest folder on the way that is there, where the missing ones will be made.
  const auto exists = [](const fs::path& file) {
    return GetFileAttributesW(windows::systemPath(file.native()).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  fs::path folder = replacement::folderOf(target);
  while (!exists(folder) && folder.has_relative_path()) {
    // A relative path's first folder is made in the current folder.
    folder = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  }
  if (!isFolder(utf8FromPath(folder))) cannotCreate(path, ERROR_PATH_NOT_FOUND);
}

struct FileReplacement::Temporary {
  std::string path;  // as given, for the messages
  fs::path target;
  fs::path file;
  HANDLE handle = INVALID_HANDLE_VALUE;
  int keptAt = -1;  // in the list of files a signal removes
  bool committed = false;

  ~Temporary() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!committed && !file.empty()) DeleteFileW(file.c_str());
    releaseTemporaryFile(keptAt);
  }
};

FileReplacement::FileReplacement(const std::string& path)
    : temporary_(std::make_unique<Temporary>()) {
  Temporary& t = *temporary_;
  t.path = path;
  refuseDeviceNames(path);
  t.target = resolveLinks(path);
  if (t.target.empty() || !t.target.has_filename()) replacement::cannotCreate(path, "a folder");
  // A read-only file is never replaced: MoveFileExW would refuse it only at the end.
  checkTarget(path, t.target);

  // Opened exclusively; it takes the folder's inherited permissions, which the new file keeps.
  // Only deleting is shared: a Ctrl+C handler removes the file while it is still open.
  // Kept in the system's form: the Ctrl+C handler and the clean-up remove it by that name.
  const fs::path folder = replacement::folderOf(t.target);
  const fs::path name = replacement::createTemporaryFor(t.target, path, [&](const fs::path& name) {
    const std::wstring file = windows::systemPath((folder / name).native());
    DWORD error = 0;
    t.keptAt = keepTemporaryFile({-1, file.c_str()}, [&] {
      t.handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      error = GetLastError();
      return t.handle != INVALID_HANDLE_VALUE;
    });
    if (t.handle != INVALID_HANDLE_VALUE) return replacement::CreationResult{Creation::Created, {}};
    if (error == ERROR_FILE_EXISTS) return replacement::CreationResult{Creation::NameTaken, {}};
    return replacement::CreationResult{Creation::Failed, systemCause(error)};
  });
  t.file = windows::systemPath((folder / name).native());
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(std::span<const std::uint8_t> bytes) {
  Temporary& t = *temporary_;
  if (t.handle == INVALID_HANDLE_VALUE) cannotWrite(t.path, ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    const DWORD piece = DWORD(std::min<std::size_t>(bytes.size(), std::size_t(1) << 30));
    DWORD written = 0;
    if (!WriteFile(t.handle, bytes.data(), piece, &written, nullptr))
      cannotWrite(t.path, GetLastError());
    if (written == 0) cannotWrite(t.path, ERROR_DISK_FULL);
    bytes = bytes.subspan(written);
  }
}

void FileReplacement::commit() {
  Temporary& t = *temporary_;
  if (t.handle == INVALID_HANDLE_VALUE) cannotWrite(t.path, ERROR_INVALID_HANDLE);
  DWORD error = 0;
  if (!FlushFileBuffers(t.handle)) error = GetLastError();
  if (!CloseHandle(t.handle) && error == 0) error = GetLastError();
  t.handle = INVALID_HANDLE_VALUE;
  // Write-through: the rename is on disk when the call returns.
  if (error == 0 && !MoveFileExW(t.file.c_str(), windows::systemPath(t.target.native()).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error != 0) cannotWrite(t.path, error);
  t.committed = true;
}

}  // namespace merovac
