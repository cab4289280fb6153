/*
 * Opens a disk file for reading through Win32, then reads it in order or at a given offset.
 * openForReading returns the handle, owned by a pointer whose deleter closes it, with the size
 * found at opening. The read and skip calls share that handle's file position, which a read at an
 * offset moves too.
 */
#include <windows.h>

#include <algorithm>

#include "platform/bounded_read_system.hpp"
#include "platform/windows_text.hpp"

namespace merovac::system {

struct ReadableFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

void CloseReadableFile::operator()(ReadableFile* file) const {
  CloseHandle(file->handle);
  delete file;
}

std::optional<OpenedFile> openForReading(const std::string& path) {
  // Others may go on writing, renaming or deleting the file while it is read. A folder does
  // not open without FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE handle = CreateFileW(windows::systemPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    cannotOpen(path);
  }
  // Takes ownership before the checks below, so that an exception from them closes the handle.
  OpenedFile opened{ReadableFilePointer(new ReadableFile{handle})};
  // A pipe, the console or another device ("CON", "NUL") is no file: it could wait forever.
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) cannotOpen(path);
  opened.size = std::uint64_t(size.QuadPart);
  return opened;
}

// At the end of the file ReadFile succeeds with 0 bytes, so nullopt means a failed read.
std::optional<std::size_t> readSome(ReadableFile& file, std::uint8_t* to, std::size_t count) {
  DWORD read = 0;
  if (!ReadFile(file.handle, to, DWORD(count), &read, nullptr)) return std::nullopt;
  return std::size_t(read);
}

std::optional<std::size_t> readSomeAt(ReadableFile& file, std::uint64_t offset, std::uint8_t* to,
                                      std::size_t count) {
  OVERLAPPED at{};
  // The offset goes in as two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD read = 0;
  // With an OVERLAPPED, reading at the end fails with ERROR_HANDLE_EOF; it becomes 0, as in
  // readSome. A count above 1 GiB is cut to that.
  if (!ReadFile(file.handle, to, DWORD(std::min<std::size_t>(count, 1u << 30)), &read, &at))
    return GetLastError() == ERROR_HANDLE_EOF ? std::optional<std::size_t>(0) : std::nullopt;
  return std::size_t(read);
}

bool skipBytes(ReadableFile& file, std::uint64_t count) {
  LARGE_INTEGER distance{};
  distance.QuadPart = LONGLONG(count);
  return SetFilePointerEx(file.handle, distance, nullptr, FILE_CURRENT) != 0;
}

}  // namespace merovac::system
