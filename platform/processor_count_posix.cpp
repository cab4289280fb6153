/*
 * On Linux counts the affinity mask; elsewhere, or if that call fails, asks the standard library,
 * whose 0 for unknown becomes 1.
 */
#include "platform/processor_count.hpp"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace merovac {

int processorCount() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, int(std::thread::hardware_concurrency()));
}

}  // namespace merovac
