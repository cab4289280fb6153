#include <windows.h>

#include "platform/available_memory.hpp"

namespace merovac {

std::optional<std::uint64_t> availableMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return std::uint64_t(status.ullAvailPhys);
}

}  // namespace merovac
