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

#if defined(__x86_64__)
// Ten independent chains of additions, enough to keep every adder busy (the sums stay in
// registers only when named one by one): lanes * 10 * rounds additions.
#define MEROVAC_TEN_CHAINS(add, step) \
  a0 = add(a0, step);                 \
  a1 = add(a1, step);                 \
  a2 = add(a2, step);                 \
  a3 = add(a3, step);                 \
  a4 = add(a4, step);                 \
  a5 = add(a5, step);                 \
  a6 = add(a6, step);                 \
  a7 = add(a7, step);                 \
  a8 = add(a8, step);                 \
  a9 = add(a9, step)

__attribute__((target("avx512f"))) inline float addRounds512(int rounds) {
  const __m512 step = _mm512_set1_ps(opaqueOne());
  // Different starts and a step it cannot see, or the compiler folds the chains.
  __m512 a0 = _mm512_set1_ps(0), a1 = _mm512_set1_ps(1), a2 = _mm512_set1_ps(2),
         a3 = _mm512_set1_ps(3), a4 = _mm512_set1_ps(4), a5 = _mm512_set1_ps(5),
         a6 = _mm512_set1_ps(6), a7 = _mm512_set1_ps(7), a8 = _mm512_set1_ps(8),
         a9 = _mm512_set1_ps(9);
  for (int r = 0; r < rounds; ++r) {
    MEROVAC_TEN_CHAINS(_mm512_add_ps, step);
  }
  float lanes[16];
  _mm512_storeu_ps(lanes, a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9);
  return lanes[0];
}

__attribute__((target("avx2"))) inline float addRounds256(int rounds) {
  const __m256 step = _mm256_set1_ps(opaqueOne());
  __m256 a0 = _mm256_set1_ps(0), a1 = _mm256_set1_ps(1), a2 = _mm256_set1_ps(2),
         a3 = _mm256_set1_ps(3), a4 = _mm256_set1_ps(4), a5 = _mm256_set1_ps(5),
         a6 = _mm256_set1_ps(6), a7 = _mm256_set1_ps(7), a8 = _mm256_set1_ps(8),
         a9 = _mm256_set1_ps(9);
  for (int r = 0; r < rounds; ++r) {
    MEROVAC_TEN_CHAINS(_mm256_add_ps, step);
  }
  float lanes[8];
  _mm256_storeu_ps(lanes, a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9);
  return lanes[0];
}
#undef MEROVAC_TEN_CHAINS
#endif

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
    addRound = [](int rounds) {
      float acc[8] = {0, 1, 2, 3, 4, 5, 6, 7};
      for (int r = 0; r < rounds; ++r)
        for (float& a : acc) a += opaqueOne();
      return acc[0] + acc[7];
    };
    addsPerCall = std::int64_t{8} * Rounds;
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
