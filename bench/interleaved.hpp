#pragma once

// Variants timed side by side: each round runs every variant once, in turn, so that a busy
// moment of a shared machine falls on all of them alike. A ratio between two variants is
// taken round by round and given as the median of those ratios with their range.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace merovac::bench {

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

inline Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

class Interleaved {
 public:
  // Returns the variant's index.
  int add(std::string name, std::function<void()> body) {
    variants_.push_back({std::move(name), std::move(body), {}});
    return int(variants_.size()) - 1;
  }

  // Every variant `rounds` times, one after the other within a round.
  void run(int rounds) {
    for (int round = 0; round < rounds; ++round)
      for (Variant& v : variants_) {
        const auto start = std::chrono::steady_clock::now();
        v.body();
        v.seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
  }

  const std::string& name(int variant) const { return variants_[std::size_t(variant)].name; }
  Spread seconds(int variant) const { return spreadOf(variants_[std::size_t(variant)].seconds); }
  // f(seconds) round by round, `seconds` holding the round's time of each of `variants` in
  // their order.
  template <typename F>
  Spread perRound(std::initializer_list<int> variants, F f) const {
    std::vector<double> values;
    std::vector<double> seconds(variants.size());
    for (std::size_t round = 0;; ++round) {
      std::size_t i = 0;
      for (const int v : variants) {
        const std::vector<double>& all = variants_[std::size_t(v)].seconds;
        if (round >= all.size()) return spreadOf(values);
        seconds[i++] = all[round];
      }
      values.push_back(f(seconds.data()));
    }
  }
  // How many times the time of `denominator` that of `numerator` is, round by round.
  Spread ratio(int numerator, int denominator) const {
    return perRound({numerator, denominator}, [](const double* s) { return s[0] / s[1]; });
  }

 private:
  struct Variant {
    std::string name;
    std::function<void()> body;
    std::vector<double> seconds;
  };
  std::vector<Variant> variants_;
};

// One line of a goal: the ratio's median and range, and whether the median meets the goal.
inline void printGoal(const std::string& what, const Spread& ratio, double goal, bool atLeast) {
  const bool met = atLeast ? ratio.median >= goal : ratio.median <= goal;
  std::printf("  %-58s %6.2fx (%5.2f-%5.2f)  goal %s %-5.2g %s\n", what.c_str(), ratio.median,
              ratio.low, ratio.high, atLeast ? ">=" : "<=", goal, met ? "met" : "MISSED");
}

}  // namespace merovac::bench
