// The thread pool behind parallelRanges and the filters' column split.

#include "parallel/parallel_ranges.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

namespace merovac {
namespace {

std::atomic<int>& chosenThreads() {
  static std::atomic<int> threads{0};
  return threads;
}

// Threads kept for the whole run, so that a filter pays no thread start-up. One filter at a
// time uses them; a filter called meanwhile from another thread runs all its parts itself.
class Workers {
 public:
  // Runs part(t) for t = 0..count-1, part 0 on the calling thread and the others on the
  // workers; returns when all are done. The parts must not throw.
  template <typename Part>
  void run(int count, Part& part) {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy || count == 1) {
      for (int t = 0; t < count; ++t) part(t);
      return;
    }
    int served = 1;  // parts taken by the calling thread and the workers, the rest runs here
    {
      std::lock_guard lock(mutex_);
      try {
        while (int(threads_.size()) < count - 1) {
          const int index = int(threads_.size()) + 1;
          threads_.emplace_back([this, index](std::stop_token stop) { serve(stop, index); });
        }
      } catch (const std::system_error&) {
        // No thread to be had (memory for its stack, a process limit): fewer workers.
      } catch (const std::bad_alloc&) {
      }
      served = std::min(count, int(threads_.size()) + 1);
      call_ = [](void* context, int t) { (*static_cast<Part*>(context))(t); };
      context_ = &part;
      parts_ = served;
      pending_ = served - 1;
      ++generation_;
    }
    wake_.notify_all();
    part(0);
    for (int t = served; t < count; ++t) part(t);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  // Worker `index` takes part `index` of every run that has that many parts.
  void serve(std::stop_token stop, int index) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [&] { return generation_ != seen; })) {
      seen = generation_;
      if (index >= parts_) continue;
      lock.unlock();
      call_(context_, index);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  void (*call_)(void*, int) = nullptr;
  void* context_ = nullptr;
  int parts_ = 0;
  int pending_ = 0;
  std::uint64_t generation_ = 0;
  std::vector<std::jthread> threads_;  // last: stopped and joined before the rest goes
};

// Never destroyed: the workers end with the process. On Windows exit() runs the static
// destructors holding the C runtime's exit lock; joining the workers there deadlocked (seen
// under wine) when a worker's stop wait first set up the library's static waiter table, whose
// destructor it registers under that same lock.
Workers& workers() {
  static Workers& instance = *new Workers;
  return instance;
}

}  // namespace

void setFilterThreads(int count) {
  chosenThreads() = std::max(count, 0);
}

int filterThreads() {
  const int chosen = chosenThreads();
  if (chosen > 0) return chosen;
  return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

int threadsFor(int columns, int rows, int granule, std::int64_t cellsPerThread) {
  const std::int64_t worthwhile = std::int64_t{columns} * rows / cellsPerThread;
  const int granules = (columns + granule - 1) / granule;
  return int(std::clamp<std::int64_t>(worthwhile, 1, std::min(filterThreads(), granules)));
}

void splitColumns(int first, int last, int granule, int threads,
                  const std::function<void(int thread, int begin, int end)>& work) {
  const int granules = (last - first + granule) / granule;
  const auto boundary = [&](int t) {
    return std::min(first + granules * t / threads * granule, last + 1);
  };
  auto part = [&](int t) { work(t, boundary(t), boundary(t + 1)); };
  workers().run(threads, part);
}

void parallelRanges(int first, int last, int cellsEach,
                    const std::function<void(int part, int begin, int end)>& work, int maxParts) {
  if (first > last) return;
  const int threads =
      std::clamp(threadsFor(last - first + 1, cellsEach, 1, PassCellsPerThread), 1, maxParts);
  splitColumns(first, last, 1, threads, work);
}

}  // namespace merovac
