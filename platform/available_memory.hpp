#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace merovac {

// The memory this process can still take without making the system page out: the memory
// the system calls available, capped by what the process's control group and each group
// above it still grant. Nothing where the system does not tell.
std::optional<std::uint64_t> availableMemoryBytes();

// The address space this process may still map under its limit (ulimit -v): the limit less
// what it has mapped. Nothing when there is no such limit.
std::optional<std::uint64_t> addressSpaceRoom();

// What the control groups listed in `groupsFile` (as /proc/self/cgroup lists them) still
// grant below their limits, the least over the process's own group and every group above it,
// read from the groups' folders under `groupsRoot`: version 2 (memory.max, memory.current),
// else version 1 (memory/memory.limit_in_bytes, memory.usage_in_bytes). Nothing when no group
// sets a limit. POSIX systems only.
std::optional<std::uint64_t> controlGroupRoom(const std::string& groupsFile = "/proc/self/cgroup",
                                              const std::string& groupsRoot = "/sys/fs/cgroup");

}  // namespace merovac
