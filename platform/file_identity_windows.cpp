/*
 * Identifies files on Windows by volume serial number and file index, read from an open handle.
 * Paths are opened briefly for this, while standard input is asked through the handle it already
 * has. Both go through identityOfHandle, so their results can be compared with each other.
 */
#include <windows.h>

#include "platform/file_identity_system.hpp"
#include "platform/windows_text.hpp"

namespace merovac::system {

namespace {

// Leaves the handle open: the caller closes what it opened, and standard input must stay usable.
std::optional<FileIdentity> identityOfHandle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                      {}};
}

}  // namespace

std::optional<FileIdentity> existingFileIdentity(const std::filesystem::path& path) {
  // No access asked for: only the file's information is read. Backup semantics open folders.
  const HANDLE file = CreateFileW(windows::systemPath(path.native()).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = identityOfHandle(file);
  CloseHandle(file);
  return identity;
}

// Windows' file systems compare names without regard to case, by an upper-case table.
std::string comparableName(const std::filesystem::path& name) {
  std::wstring text = name.wstring();
  // A length of 0 is an error for LCMapStringEx. Plain upper-casing keeps the length, so the text
  // can be its own destination.
  if (!text.empty())
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), int(text.size()), text.data(),
                  int(text.size()), nullptr, nullptr, 0);
  return windows::utf8FromWide(text);
}

}  // namespace merovac::system

namespace merovac {

std::optional<FileIdentity> standardInputIdentity() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr || GetFileType(input) != FILE_TYPE_DISK)
    return std::nullopt;
  return system::identityOfHandle(input);
}

}  // namespace merovac
