#include "platform/temporary_files.hpp"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/safe_write.hpp"

namespace merovac {
namespace {

// A fixed list that a signal handler can read: no locks, no allocation.
struct Place {
  std::atomic<bool> taken{false};
  std::atomic<bool> holdsPath{false};
  std::array<char, 4096> path{};
};
std::array<Place, 64> places;

extern "C" void removeAndEnd(int signal) {
  for (Place& place : places)
    if (place.holdsPath.load(std::memory_order_acquire)) std::remove(place.path.data());
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int keepTemporaryFile(const std::string& path) {
  if (path.size() >= Place{}.path.size()) return -1;
  for (std::size_t i = 0; i < places.size(); ++i) {
    bool expected = false;
    if (!places[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(places[i].path.data(), path.c_str(), path.size() + 1);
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
       })
    std::signal(signal, removeAndEnd);
}

}  // namespace merovac
