#pragma once

// What the machine can do at best, measured in the same run as the chain: the memory
// bandwidth of streams over plane-sized buffers, still in the cache and from memory, and the
// rate of vector float additions, each on one and on two threads of the filters' worker pool. Each is the best of its runs: on a machine that
// others share, that is the closest to what it can do.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "chain/stage_state.hpp"
#include "kernels/filters.hpp"

namespace merovac::bench {

// The timings of `runs` calls of body(run), in seconds, the shortest first.
template <typename Body>
std::vector<double> sortedSeconds(int runs, Body body) {
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    body(run);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds;
}

inline double median(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }

// Bytes per second.
struct Bandwidth {
  double read = 0;
  double write = 0;
};

struct MachineFloor {
  Bandwidth cached;      // a plane that is still in the last-level cache
  Bandwidth fromMemory;  // planes that come from memory
  double addsPerSecond = 0;  // float additions, lanes counted

  // The time the bytes need when they come from and go to memory; a pass whose plane is
  // still in the cache can take less.
  double memorySeconds(double readBytes, double writeBytes) const {
    return readBytes / fromMemory.read + writeBytes / fromMemory.write;
  }
};

namespace detail {

// 1, unknown to the compiler: additions of it cannot be folded away.
inline float opaqueOne() {
  static volatile float one = 1.0f;
  return one;
}

// Ten independent chains of additions of V (a vector of `lanes` floats), enough to keep every
// adder busy: lanes * 10 * rounds additions. The sums stay in registers only when named one
// by one; different starts keep the compiler from folding equal chains into one. Inlined
// into a caller compiled for an instruction set, it runs on that set's vectors.
template <typename V>
[[gnu::always_inline]] inline float addRounds(int rounds) {
  const V step = V{} + opaqueOne();
  V a0 = V{} + 0.0f, a1 = V{} + 1.0f, a2 = V{} + 2.0f, a3 = V{} + 3.0f, a4 = V{} + 4.0f,
    a5 = V{} + 5.0f, a6 = V{} + 6.0f, a7 = V{} + 7.0f, a8 = V{} + 8.0f, a9 = V{} + 9.0f;
  for (int r = 0; r < rounds; ++r) {
    a0 += step;
    a1 += step;
    a2 += step;
    a3 += step;
    a4 += step;
    a5 += step;
    a6 += step;
    a7 += step;
    a8 += step;
    a9 += step;
  }
  return (a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9)[0];
}

template <int Lanes>
using Floats [[gnu::vector_size(Lanes * sizeof(float))]] = float;

#if defined(__x86_64__)
__attribute__((target("avx512f"))) inline float addRounds512(int rounds) {
  return addRounds<Floats<16>>(rounds);
}
__attribute__((target("avx2"))) inline float addRounds256(int rounds) {
  return addRounds<Floats<8>>(rounds);
}
#endif
inline float addRounds128(int rounds) { return addRounds<Floats<4>>(rounds); }

// The additions of `isa`'s vectors: the function that makes `rounds` rounds of them and the
// additions in one round.
struct Additions {
  float (*addRounds)(int rounds);
  std::int64_t perRound;
};
inline Additions additionsOf(FilterIsa isa) {
#if defined(__x86_64__)
  if (isa == FilterIsa::Avx512) return {addRounds512, 16 * 10};
  if (isa == FilterIsa::Avx2) return {addRounds256, 8 * 10};
#endif
  (void)isa;
  return {addRounds128, 4 * 10};
}

// Float additions per second on `threads` threads on the active instruction set.
inline double additionRate(int threads) {
  constexpr int Rounds = 1 << 20;
  const Additions additions = additionsOf(filterIsa());
  volatile float sink = 0;
  const double seconds = sortedSeconds(9, [&](int) {
    parallelRanges(0, threads - 1, 1 << 30, [&](int, int begin, int end) {
      for (int part = begin; part < end; ++part) sink = sink + additions.addRounds(Rounds);
    });
  }).front();
  return double(additions.perRound * Rounds) * threads / seconds;
}

}  // namespace detail

// `count` independent float additions (rounded up to whole rounds) on `isa`'s vectors, one
// thread: the floor of work that must make them.
inline void addFloats(FilterIsa isa, std::int64_t count) {
  const detail::Additions additions = detail::additionsOf(isa);
  static volatile float sink = 0;
  sink = sink + additions.addRounds(int((count + additions.perRound - 1) / additions.perRound));
}

// Streams over `buffers` plane-sized buffers in turn, each thread over its part as the passes
// split their columns: one buffer stays in the last-level cache as far as that holds it (a
// plane that the pass before has just written), five (51 MB) come from memory.
inline Bandwidth measureBandwidth(int threads, int buffers) {
  constexpr std::size_t Bytes = PlaneCells * sizeof(float);
  std::vector<std::vector<std::uint64_t>> planes(
      std::size_t(buffers), std::vector<std::uint64_t>(Bytes / sizeof(std::uint64_t), 1));
  const std::size_t words = planes[0].size();
  const auto stream = [&](auto perPart) {
    return [&, perPart](int run) {
      std::uint64_t* buffer = planes[std::size_t(run % buffers)].data();
      parallelRanges(0, threads - 1, 1 << 30, [&](int, int begin, int end) {
        for (int part = begin; part < end; ++part)
          perPart(buffer + words * part / threads, buffer + words * (part + 1) / threads);
      });
    };
  };
  volatile std::uint64_t sink = 0;
  Bandwidth bandwidth;
  bandwidth.read =
      Bytes / sortedSeconds(15, stream([&](const std::uint64_t* from, const std::uint64_t* to) {
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        for (; from + 4 <= to; from += 4) {
          a ^= from[0];
          b ^= from[1];
          c ^= from[2];
          d ^= from[3];
        }
        sink = sink + (a ^ b ^ c ^ d);
      })).front();
  bandwidth.write =
      Bytes / sortedSeconds(15, stream([&](std::uint64_t* from, std::uint64_t* to) {
        // Plain stores, as the passes make: values that no memset (which may stream past the
        // cache) can stand for.
        for (std::uint64_t i = 0; from < to; ++from, ++i) *from = i;
      })).front();
  return bandwidth;
}

// Measured with `threads` filter threads (setFilterThreads(threads) is left set).
inline MachineFloor measureMachineFloor(int threads) {
  setFilterThreads(threads);
  MachineFloor floor;
  floor.cached = measureBandwidth(threads, 1);
  floor.fromMemory = measureBandwidth(threads, 5);
  floor.addsPerSecond = detail::additionRate(threads);
  return floor;
}

}  // namespace merovac::bench
