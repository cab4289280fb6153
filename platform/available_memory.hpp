#pragma once

#include <cstdint>
#include <optional>

namespace merovac {

// The memory this process can still take without making the system page out: the memory
// the system calls available, capped by what the process's control group and each group
// above it still grant. Nothing where the system does not tell.
std::optional<std::uint64_t> availableMemoryBytes();

// The address space this process may still map under its limit (ulimit -v): the limit less
// what it has mapped. Nothing when there is no such limit.
std::optional<std::uint64_t> addressSpaceRoom();

}  // namespace merovac
