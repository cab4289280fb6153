#pragma once

// Controls for a scaling figure (threads, jobs): work whose scaling is what the processors
// give, run in the same rounds and on the same processors as the program, so that a busy
// machine, which takes cores from the program, takes them from the control too. The program
// is judged by its speed-up over the control's: a tight integer loop (no memory: what the
// cores give) is the reference; a memory-streaming loop (what the memory gives) is shown
// beside it for information.
//
// Each thread does one unit of the same work: with N threads the work is N times one
// thread's, so the speed-up is N x (one thread's time) / (N threads' time).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/interleaved.hpp"
#include "parallel/parallel_ranges.hpp"

namespace merovac::bench {

inline volatile std::uint64_t integerSeed = 1;
inline volatile std::uint64_t integerResult = 0;

// A chain of dependent 64-bit multiply-adds that the compiler cannot shorten: about 25 ms
// of one core, no memory beyond registers.
inline void integerWork(int) {
  std::uint64_t x = integerSeed;
  for (int i = 0; i < 25'000'000; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
  integerResult = x;
}

// Each thread copies a buffer of its own (2 x 24 MB, beyond what the last-level cache keeps
// for it) into another with a change to each word, twice: reads and writes stream from and
// to memory. The buffers are made at the first run of each part.
class StreamingWork {
 public:
  void operator()(int part) {
    Buffers& b = buffers(part);
    for (int pass = 0; pass < 2; ++pass) {
      const std::uint64_t* from = pass == 0 ? b.a.data() : b.b.data();
      std::uint64_t* to = pass == 0 ? b.b.data() : b.a.data();
      for (std::size_t i = 0; i < Words; ++i) to[i] = from[i] + 1;
    }
  }

 private:
  static constexpr std::size_t Words = std::size_t(3) << 20;
  struct Buffers {
    std::vector<std::uint64_t> a = std::vector<std::uint64_t>(Words, 1);
    std::vector<std::uint64_t> b = std::vector<std::uint64_t>(Words, 2);
  };
  Buffers& buffers(int part) {
    static std::vector<std::unique_ptr<Buffers>> all(256);
    std::unique_ptr<Buffers>& made = all[std::size_t(part) % all.size()];
    if (!made) made = std::make_unique<Buffers>();
    return *made;
  }
};

// Runs work(part) for parts 0..threads-1 on the filters' worker threads, as the filters
// split their columns (setFilterThreads(threads) is left set).
inline void onFilterThreads(int threads, const std::function<void(int)>& work) {
  setFilterThreads(threads);
  parallelRanges(0, threads - 1, 1 << 30, [&](int, int begin, int end) {
    for (int part = begin; part < end; ++part) work(part);
  });
}

// The same, each part on a thread of its own, as the command line's jobs are.
inline void onJobThreads(int threads, const std::function<void(int)>& work) {
  std::vector<std::jthread> started;
  for (int part = 1; part < threads; ++part) started.emplace_back(work, part);
  work(0);
}

// The controls' variants at 1 and at `threads` threads, added to `runs`.
struct ScalingControl {
  int integerOne, integerMany, streamingOne, streamingMany, threads;

  // `heldToOne(body)` runs the one-thread variants as the program's one-thread run is run
  // (held to one processor, say); without it they run as they are.
  // Each thread does its unit of work `repeats` times.
  static ScalingControl add(
      Interleaved& runs, int threads, int repeats,
      const std::function<void(int, const std::function<void(int)>&)>& onThreads,
      const std::function<void(const std::function<void()>&)>& heldToOne = {}) {
    static StreamingWork streaming;
    const auto one = [=](const std::function<void(int)>& work) {
      return [=] {
        const std::function<void()> body = [&] { onThreads(1, work); };
        heldToOne ? heldToOne(body) : body();
      };
    };
    const auto many = [=](const std::function<void(int)>& work) {
      return [=] { onThreads(threads, work); };
    };
    const std::function<void(int)> integer = [repeats](int part) {
      for (int r = 0; r < repeats; ++r) integerWork(part);
    };
    const std::function<void(int)> stream = [repeats](int part) {
      for (int r = 0; r < repeats; ++r) streaming(part);
    };
    return {runs.add("integer loop, 1 thread", one(integer)),
            runs.add("integer loop", many(integer)),
            runs.add("streaming loop, 1 thread", one(stream)),
            runs.add("streaming loop", many(stream)), threads};
  }

  // Speed-ups, round by round: threads x (one thread's time) / (all threads' time).
  Spread integerSpeedUp(const Interleaved& runs) const {
    return runs.perRound({integerOne, integerMany},
                         [&](const double* s) { return threads * s[0] / s[1]; });
  }
  Spread streamingSpeedUp(const Interleaved& runs) const {
    return runs.perRound({streamingOne, streamingMany},
                         [&](const double* s) { return threads * s[0] / s[1]; });
  }
  // The program's speed-up (one's time over many's, round by round) over the integer
  // loop's in the same round.
  Spread relative(const Interleaved& runs, int programOne, int programMany) const {
    return runs.perRound({programOne, programMany, integerOne, integerMany}, [&](const double* s) {
      return (s[0] / s[1]) / (threads * s[2] / s[3]);
    });
  }
};

// The lines of a scaling figure: the program's speed-up against `threads` and the
// controls', and the program's over the integer loop's, each against its goal.
inline void printScaling(const std::string& what, const Interleaved& runs, int programOne,
                         int programMany, const ScalingControl& control, double goalOfN,
                         double goalOfControl) {
  const Spread speedUp = runs.ratio(programOne, programMany);
  const int n = control.threads;
  const Spread integer = control.integerSpeedUp(runs);
  const Spread streaming = control.streamingSpeedUp(runs);
  std::printf("  %s: speed-up %.2fx (%.2f-%.2f); in the same rounds the integer loop %.2fx"
              " (%.2f-%.2f), the streaming loop %.2fx (%.2f-%.2f)\n",
              what.c_str(), speedUp.median, speedUp.low, speedUp.high, integer.median,
              integer.low, integer.high, streaming.median, streaming.low, streaming.high);
  printGoal(what + " against " + std::to_string(n),
            {speedUp.median / n, speedUp.low / n, speedUp.high / n}, goalOfN, true);
  // Where the control itself gained less than half the cores added, the machine had none to
  // give: neither side says anything about the code.
  const std::string relative = what + " against the integer loop's";
  if (integer.median < 1 + 0.5 * (n - 1))
    std::printf("  %-58s not judged: the integer loop gained only %.2fx\n", relative.c_str(),
                integer.median);
  else
    printGoal(relative, control.relative(runs, programOne, programMany), goalOfControl, true);
}

}  // namespace merovac::bench
