#include <windows.h>

#include "platform/available_memory.hpp"

namespace merovac {

std::optional<std::uint64_t> availableMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return std::uint64_t(status.ullAvailPhys);
}

// Windows sets no limit on a process's address space beyond the machine's own.
std::optional<std::uint64_t> addressSpaceRoom() { return std::nullopt; }

}  // namespace merovac
