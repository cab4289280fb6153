#include "platform/temporary_files.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/safe_write.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace merovac {
namespace {

// A fixed list that a signal handler can read: no locks, no allocation. Paths in the
// system's own characters (wide on Windows), so that removing one converts nothing.
struct Place {
  std::atomic<bool> taken{false};
  std::atomic<bool> holdsPath{false};
  std::array<std::filesystem::path::value_type, 4096> path{};
};
std::array<Place, 64> places;

void removeFile(const std::filesystem::path::value_type* path) {
#ifdef _WIN32
  _wremove(path);
#else
  unlink(path);
#endif
}

extern "C" void removeAndEnd(int signal) {
  for (Place& place : places)
    if (place.holdsPath.load(std::memory_order_acquire)) removeFile(place.path.data());
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int keepTemporaryFile(const std::filesystem::path& file) {
  const auto& path = file.native();
  if (path.size() >= Place{}.path.size()) return -1;
  for (std::size_t i = 0; i < places.size(); ++i) {
    bool expected = false;
    if (!places[i].taken.compare_exchange_strong(expected, true)) continue;
    std::copy(path.c_str(), path.c_str() + path.size() + 1, places[i].path.data());
    places[i].holdsPath.store(true, std::memory_order_release);
    return int(i);
  }
  return -1;
}

void releaseTemporaryFile(int place) {
  if (place < 0) return;
  places[std::size_t(place)].holdsPath.store(false, std::memory_order_release);
  places[std::size_t(place)].taken.store(false, std::memory_order_release);
}

void removeTemporaryFilesOnTermination() {
  for (const int signal : {SIGINT, SIGTERM
#ifdef SIGHUP
                           , SIGHUP
#endif
#ifdef SIGBREAK  // Ctrl+Break in a Windows console
                           , SIGBREAK
#endif
       })
    std::signal(signal, removeAndEnd);
}

}  // namespace merovac
