#pragma once

// What the machine can do at best, measured in the same run as the chain: the memory
// bandwidth of streams over plane-sized buffers (more of them than the last-level cache
// holds, as the chain's planes are) and the rate of vector float additions, each on one and
// on two threads of the filters' worker pool. Each is the best of its runs: on a machine that
// others share, that is the closest to what it can do.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "filters.hpp"
#include "stage_state.hpp"

namespace merovac::bench {

// The median (or the shortest) of `runs` timings of body(run), in seconds.
template <typename Body>
double medianSeconds(int runs, Body body, bool shortest = false) {
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    body(run);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return shortest ? seconds.front() : seconds[seconds.size() / 2];
}

struct MachineFloor {
  double readBytesPerSecond = 0;
  double writeBytesPerSecond = 0;
  double addsPerSecond = 0;  // float additions, lanes counted

  // The time the bytes need at least.
  double memorySeconds(double readBytes, double writeBytes) const {
    return readBytes / readBytesPerSecond + writeBytes / writeBytesPerSecond;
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

// Float additions per call of addRound on the active instruction set.
inline double additionRate(int threads) {
  constexpr int Rounds = 1 << 20;
  std::int64_t addsPerCall = 0;
  float (*addRound)(int) = nullptr;
#if defined(__x86_64__)
  if (filterIsa() == FilterIsa::Avx512) {
    addRound = addRounds512;
    addsPerCall = std::int64_t{16} * 10 * Rounds;
  } else if (filterIsa() == FilterIsa::Avx2) {
    addRound = addRounds256;
    addsPerCall = std::int64_t{8} * 10 * Rounds;
  }
#endif
  if (addRound == nullptr) {
    addRound = addRounds128;
    addsPerCall = std::int64_t{4} * 10 * Rounds;
  }
  volatile float sink = 0;
  const double seconds = medianSeconds(9, [&](int) {
    parallelRanges(0, threads - 1, 1 << 30, [&](int, int begin, int end) {
      for (int part = begin; part < end; ++part) sink = sink + addRound(Rounds);
    });
  }, true);
  return double(addsPerCall) * threads / seconds;
}

}  // namespace detail

// Measured with `threads` filter threads (setFilterThreads(threads) is left set).
inline MachineFloor measureMachineFloor(int threads) {
  setFilterThreads(threads);
  constexpr int Buffers = 5;  // 51 MB of plane-sized buffers, as the chain's planes
  constexpr std::size_t Bytes = PlaneCells * sizeof(float);
  std::vector<std::vector<std::uint64_t>> buffers(
      Buffers, std::vector<std::uint64_t>(Bytes / sizeof(std::uint64_t), 1));
  const std::size_t words = buffers[0].size();
  // Each thread streams its part of the buffer, as the passes split their columns.
  const auto stream = [&](auto perPart) {
    return [&, perPart](int run) {
      std::uint64_t* buffer = buffers[std::size_t(run) % Buffers].data();
      parallelRanges(0, threads - 1, 1 << 30, [&](int, int begin, int end) {
        for (int part = begin; part < end; ++part)
          perPart(buffer + words * part / threads, buffer + words * (part + 1) / threads);
      });
    };
  };
  volatile std::uint64_t sink = 0;
  MachineFloor floor;
  floor.readBytesPerSecond =
      Bytes / medianSeconds(15, stream([&](const std::uint64_t* from, const std::uint64_t* to) {
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        for (; from + 4 <= to; from += 4) {
          a ^= from[0];
          b ^= from[1];
          c ^= from[2];
          d ^= from[3];
        }
        sink = sink + (a ^ b ^ c ^ d);
      }), true);
  floor.writeBytesPerSecond =
      Bytes / medianSeconds(15, stream([&](std::uint64_t* from, std::uint64_t* to) {
        // Plain stores, as the passes make: values that no memset (which may stream past the
        // cache) can stand for.
        for (std::uint64_t i = 0; from < to; ++from, ++i) *from = i;
      }), true);
  floor.addsPerSecond = detail::additionRate(threads);
  return floor;
}

}  // namespace merovac::bench
