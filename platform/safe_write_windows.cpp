#include <windows.h>

#include <filesystem>

#include "platform/safe_write.hpp"
#include "platform/safe_write_shared.hpp"
#include "platform/temporary_files.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_text.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;
using replacement::cannotCreate;
using replacement::cannotWrite;
using replacement::Creation;

// The file that writing to `path` replaces: a symbolic link's target, existing or not.
fs::path resolveLinks(const std::string& path) {
  fs::path target = pathFromUtf8(path);
  std::error_code error;
  for (int links = 0; fs::is_symlink(target, error); ++links) {
    if (links == 40) cannotCreate(path);  // a loop of links
    const fs::path text = fs::read_symlink(target, error);
    if (error) cannotCreate(path);
    target = text.is_absolute() ? text : target.parent_path() / text;
  }
  return target;
}

}  // namespace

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
  t.target = resolveLinks(path);
  if (t.target.empty() || !t.target.has_filename()) cannotCreate(path);

  // A read-only file is never replaced (MoveFileExW would refuse it only at the end); a
  // folder's read-only flag means nothing on Windows, its permissions decide at creation.
  const DWORD attributes = GetFileAttributesW(windows::systemPath(t.target.native()).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)))
    cannotCreate(path);
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND)
    cannotCreate(path);

  // Opened exclusively; it takes the folder's inherited permissions, which the new file keeps.
  // Only deleting is shared: a Ctrl+C handler removes the file while it is still open.
  // Kept in the system's form: the Ctrl+C handler and the clean-up remove it by that name.
  t.file = windows::systemPath(
      replacement::createTemporaryFor(t.target, path, [&](const fs::path& file) {
        t.handle = CreateFileW(windows::systemPath(file.native()).c_str(), GENERIC_WRITE,
                               FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (t.handle != INVALID_HANDLE_VALUE) return Creation::Created;
        return GetLastError() == ERROR_FILE_EXISTS ? Creation::NameTaken : Creation::Failed;
      }).native());
  t.keptAt = keepTemporaryFile(t.file);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(std::span<const std::uint8_t> bytes) {
  Temporary& t = *temporary_;
  if (t.handle == INVALID_HANDLE_VALUE) cannotWrite(t.path);
  while (!bytes.empty()) {
    const DWORD piece = DWORD(std::min<std::size_t>(bytes.size(), std::size_t(1) << 30));
    DWORD written = 0;
    if (!WriteFile(t.handle, bytes.data(), piece, &written, nullptr) || written == 0)
      cannotWrite(t.path);
    bytes = bytes.subspan(written);
  }
}

void FileReplacement::commit() {
  Temporary& t = *temporary_;
  if (t.handle == INVALID_HANDLE_VALUE) cannotWrite(t.path);
  bool done = FlushFileBuffers(t.handle) != 0;
  done = CloseHandle(t.handle) && done;
  t.handle = INVALID_HANDLE_VALUE;
  // Write-through: the rename is on disk when the call returns.
  if (!done || !MoveFileExW(t.file.c_str(), windows::systemPath(t.target.native()).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    cannotWrite(t.path);
  t.committed = true;
}

}  // namespace merovac
