#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/available_memory.hpp"

namespace merovac {
namespace {

// The number after `key` in a file of "key value" lines, such as /proc/meminfo.
std::optional<std::uint64_t> valueAfter(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    std::istringstream rest(line.substr(key.size()));
    std::uint64_t value = 0;
    if (rest >> value) return value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> numberIn(const std::string& file) {
  std::ifstream in(file);
  std::uint64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;  // also "max": no limit
}

// What the process's control group (version 2) still grants, when it sets a limit.
std::optional<std::uint64_t> controlGroupRoom() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (!line.starts_with("0::")) continue;
    const std::string folder = "/sys/fs/cgroup" + line.substr(3);
    const auto limit = numberIn(folder + "/memory.max");
    const auto used = numberIn(folder + "/memory.current");
    if (!limit) return std::nullopt;
    return *limit - std::min(*limit, used.value_or(0));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> availableMemoryBytes() {
  std::optional<std::uint64_t> available;
  if (const auto kilobytes = valueAfter("/proc/meminfo", "MemAvailable:"))
    available = *kilobytes * 1024;
#ifdef _SC_AVPHYS_PAGES
  if (!available) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageBytes > 0) available = std::uint64_t(pages) * std::uint64_t(pageBytes);
  }
#endif
  if (const auto room = controlGroupRoom())
    available = available ? std::min(*available, *room) : *room;
  return available;
}

}  // namespace merovac
