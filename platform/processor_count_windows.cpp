/*
 * Asks the standard library and turns its 0, meaning unknown, into 1.
 */
#include "platform/processor_count.hpp"

#include <algorithm>
#include <thread>

namespace merovac {

int processorCount() {
  return std::max(1, int(std::thread::hardware_concurrency()));
}

}  // namespace merovac
