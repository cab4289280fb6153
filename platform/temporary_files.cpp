#include "platform/temporary_files.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/safe_write.hpp"

#ifdef _WIN32
#include <chrono>
#include <cstdio>
#include <thread>
#else
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif

namespace merovac {
namespace {

using Character = std::filesystem::path::value_type;

// A fixed list that a signal handler can read: no locks, no allocation. Names in the
// system's own characters (wide on Windows), so that removing one converts nothing.
#ifdef _WIN32
constexpr std::size_t nameRoom = 4096;  // a whole path
#else
constexpr std::size_t nameRoom = 256;  // one name in a folder
#endif
struct Place {
  std::atomic<bool> taken{false};
  std::atomic<bool> holdsFile{false};
  int folder = -1;
  std::array<Character, nameRoom> name{};
};
// Room for a replacement on every job of the largest --jobs, and the run's table and report.
std::array<Place, 272> places;

// Set by the first signal: from then on no temporary file is created.
std::atomic<bool> terminating{false};
// Creations under way; a signal's removal waits until none is.
std::atomic<int> creating{0};

// The signals that remove the files, in the order of removeTemporaryFilesOnTermination.
constexpr int handledSignals[] = {SIGINT, SIGTERM
#ifdef SIGHUP
                                  , SIGHUP
#endif
#ifdef SIGQUIT
                                  , SIGQUIT
#endif
#ifdef SIGPIPE  // a reader such as head that has read enough
                                  , SIGPIPE
#endif
#ifdef SIGBREAK  // Ctrl+Break in a Windows console
                                  , SIGBREAK
#endif
};

// Keeps the handled signals off this thread while it lives, so that a handler never waits
// for a creation that it interrupted itself. Windows runs its handlers on a thread of their
// own, which interrupts nothing.
class SignalsHeldOff {
#ifdef _WIN32
 public:
  SignalsHeldOff() = default;
#else
 public:
  SignalsHeldOff() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : handledSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeldOff() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
#endif
};

// Waits until the process ends; async-signal-safe.
[[noreturn]] void waitForTheEnd() {
  for (;;) {
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::seconds(1));
#else
    pause();
#endif
  }
}

void pauseBriefly() {
#ifdef _WIN32
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
#else
  const timespec millisecond{0, 1000000};
  nanosleep(&millisecond, nullptr);
#endif
}

void removeFile(const Place& place) {
#ifdef _WIN32
  _wremove(place.name.data());
#else
  unlinkat(place.folder, place.name.data(), 0);
#endif
}

extern "C" void removeAndEnd(int signal) {
  // A second signal while the first one's removal runs waits for its end.
  if (terminating.exchange(true)) waitForTheEnd();
  while (creating.load() > 0) pauseBriefly();
  for (const Place& place : places)
    if (place.holdsFile.load(std::memory_order_acquire)) removeFile(place);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int keepTemporaryFile(const TemporaryLocation& location, const std::function<bool()>& create) {
  // Does nothing on Windows, whose handlers run on a thread of their own.
  [[maybe_unused]] const SignalsHeldOff heldOff;
  creating.fetch_add(1);
  if (terminating.load()) {
    creating.fetch_sub(1);
    waitForTheEnd();
  }
  int kept = -1;
  const std::size_t length = std::char_traits<Character>::length(location.name);
  for (std::size_t i = 0; i < places.size() && length < nameRoom; ++i) {
    bool expected = false;
    if (!places[i].taken.compare_exchange_strong(expected, true)) continue;
    places[i].folder = location.folder;
    std::copy(location.name, location.name + length + 1, places[i].name.data());
    places[i].holdsFile.store(true, std::memory_order_release);
    kept = int(i);
    break;
  }
  const bool created = create();
  if (!created) {
    releaseTemporaryFile(kept);
    kept = -1;
  }
  creating.fetch_sub(1);
  return kept;
}

void releaseTemporaryFile(int place) {
  if (place < 0) return;
  places[std::size_t(place)].holdsFile.store(false, std::memory_order_release);
  places[std::size_t(place)].taken.store(false, std::memory_order_release);
}

void removeTemporaryFilesOnTermination() {
  for (const int signal : handledSignals) std::signal(signal, removeAndEnd);
#ifdef SIGXFSZ
  // A write past the size limit (ulimit -f) fails with EFBIG, told as its output's failure.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace merovac
