#pragma once

#include <cstdint>
#include <optional>

namespace merovac {

// The memory this process can still take without making the system page out: the memory
// the system calls available, capped by what a control group still grants the process.
// Nothing where the system does not tell.
std::optional<std::uint64_t> availableMemoryBytes();

}  // namespace merovac
