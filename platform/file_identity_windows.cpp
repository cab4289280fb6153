#include <windows.h>

#include "platform/file_identity_system.hpp"
#include "platform/windows_text.hpp"

namespace merovac::system {

std::optional<FileIdentity> existingFileIdentity(const std::filesystem::path& path) {
  // No access asked for: only the file's information is read. Backup semantics open folders.
  const HANDLE file = CreateFileW(windows::systemPath(path.native()).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                      {}};
}

// Windows' file systems compare names without regard to case, by an upper-case table.
std::string comparableName(const std::filesystem::path& name) {
  std::wstring text = name.wstring();
  if (!text.empty())
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), int(text.size()), text.data(),
                  int(text.size()), nullptr, nullptr, 0);
  return windows::utf8FromWide(text);
}

}  // namespace merovac::system
