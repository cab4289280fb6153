/*
 * Estimates how much memory and address space are left, from the kernel's text files and from
 * system calls. availableMemoryBytes takes the system-wide figure and lowers it to the room
 * controlGroupRoom finds, while addressSpaceRoom works from the process's own limit. Nothing is
 * cached, so an answer holds only for the moment of the call.
 */
#include <sys/resource.h>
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
    // The number's unit is dropped: "MemAvailable:  2048 kB" gives 2048, which callers multiply by
    // 1024.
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

}  // namespace

std::optional<std::uint64_t> controlGroupRoom(const std::string& groupsFile,
                                              const std::string& groupsRoot) {
  std::ifstream groups(groupsFile);
  std::string line;
  std::optional<std::uint64_t> room;
  while (std::getline(groups, line)) {
    std::string root, limitFile, usageFile;
    if (line.starts_with("0::")) {
      root = groupsRoot;
      limitFile = "/memory.max";
      usageFile = "/memory.current";
    } else if (line.find(":memory:") != std::string::npos) {
      root = groupsRoot + "/memory";
      limitFile = "/memory.limit_in_bytes";
      usageFile = "/memory.usage_in_bytes";
    } else {
      continue;
    }
    // The group's path after the second colon, then each group above it up to the root.
    std::string group = line.substr(line.find(':', line.find(':') + 1) + 1);
    // From "/a/b" the walk goes to "/a", then "/", whose folder is the root itself. Keeping at
    // least one character makes the last step end on "/" and not on an empty path.
    for (;;) {
      const std::string folder = root + (group == "/" ? "" : group);
      if (const auto limit = numberIn(folder + limitFile)) {
        // Usage may exceed the limit, so it is capped first: limit 100 and usage 120 leave 0,
        // where a plain unsigned subtraction would wrap. An unreadable usage counts as 0.
        const std::uint64_t left = *limit - std::min(*limit, numberIn(folder + usageFile).value_or(0));
        room = room ? std::min(*room, left) : left;
      }
      if (group.empty() || group == "/") break;
      group.resize(std::max<std::size_t>(group.rfind('/'), 1));
    }
  }
  return room;
}

std::optional<std::uint64_t> availableMemoryBytes() {
  std::optional<std::uint64_t> available;
  if (const auto kilobytes = valueAfter("/proc/meminfo", "MemAvailable:"))
    available = *kilobytes * 1024;
#ifdef _SC_AVPHYS_PAGES
  // Asked only when /proc/meminfo gave no figure.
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

std::optional<std::uint64_t> addressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::uint64_t mapped = valueAfter("/proc/self/status", "VmSize:").value_or(0) * 1024;
  return std::uint64_t(limit.rlim_cur) - std::min<std::uint64_t>(limit.rlim_cur, mapped);
}

}  // namespace merovac
