#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/bounded_read.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

[[noreturn]] void cannotOpen(const std::string& path) {
  throw Error("Unable to open file \"" + path + "\"");
}

}  // namespace

struct InputFile::Handle {
  std::string path;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

std::optional<InputFile> InputFile::openIfPresent(const std::string& path) {
  auto handle = std::make_unique<Handle>();
  handle->path = path;
  // Others may go on writing, renaming or deleting the file while it is read. A folder does
  // not open without FILE_FLAG_BACKUP_SEMANTICS.
  handle->file = CreateFileW(pathFromUtf8(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    cannotOpen(path);
  }
  // A pipe, the console or another device ("CON", "NUL") is no file: it could wait forever.
  LARGE_INTEGER size{};
  if (GetFileType(handle->file) != FILE_TYPE_DISK || !GetFileSizeEx(handle->file, &size))
    cannotOpen(path);
  handle->size = std::uint64_t(size.QuadPart);
  return InputFile(std::move(handle));
}

InputFile::InputFile(const std::string& path) {
  std::optional<InputFile> file = openIfPresent(path);
  if (!file) cannotOpen(path);
  handle_ = std::move(file->handle_);
}

InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

std::uint64_t InputFile::size() const { return handle_->size; }

std::size_t InputFile::read(std::vector<std::uint8_t>& bytes, std::size_t count) {
  // Storage grows by what was read, so a count far beyond a short file costs nothing.
  constexpr std::size_t pieceBytes = std::size_t(1) << 20;
  const std::size_t start = bytes.size();
  std::size_t got = 0;
  while (got < count) {
    const std::size_t piece = std::min(count - got, pieceBytes);
    bytes.resize(start + got + piece);
    DWORD read = 0;
    if (!ReadFile(handle_->file, bytes.data() + start + got, DWORD(piece), &read, nullptr)) {
      bytes.resize(start + got);
      cannotOpen(handle_->path);
    }
    if (read == 0) break;
    got += read;
  }
  bytes.resize(start + got);
  return got;
}

void InputFile::skip(std::uint64_t count) {
  LARGE_INTEGER distance{};
  distance.QuadPart = LONGLONG(std::min<std::uint64_t>(count, std::uint64_t(INT64_MAX)));
  if (!SetFilePointerEx(handle_->file, distance, nullptr, FILE_CURRENT)) cannotOpen(handle_->path);
}

}  // namespace merovac
