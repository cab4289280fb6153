#pragma once

// Times the chain's passes (TimedPass) over repeated runs: each pass by its path of nested
// names ("gradient/scan"), summed within one run, the median over the runs.

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "chain/pass_timer.hpp"

namespace merovac::bench {

class PassProfile : public PassRecorder {
 public:
  void passBegins(const char* name) override {
    std::string path = open_.empty() ? std::string(name) : open_.back().path + "/" + name;
    open_.push_back({std::move(path), Clock::now()});
  }
  void passEnds() override {
    const Open pass = open_.back();
    open_.pop_back();
    if (!samples_.contains(pass.path) && !run_.contains(pass.path)) order_.push_back(pass.path);
    run_[pass.path] += std::chrono::duration<double>(Clock::now() - pass.start).count();
  }

  // Closes one run of the chain.
  void endRun() {
    for (const auto& [path, seconds] : run_) samples_[path].push_back(seconds);
    run_.clear();
  }

  // The paths in the order they first ended (a step after its passes).
  const std::vector<std::string>& paths() const { return order_; }

  // The median over the runs, a run without the pass counting as 0; 0 for an unknown path.
  double medianSeconds(const std::string& path, int runs) const {
    const auto found = samples_.find(path);
    if (found == samples_.end()) return 0.0;
    std::vector<double> seconds = found->second;
    seconds.resize(std::size_t(std::max(runs, int(seconds.size()))), 0.0);
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Open {
    std::string path;
    Clock::time_point start;
  };
  std::vector<Open> open_;
  std::map<std::string, double> run_;
  std::map<std::string, std::vector<double>> samples_;
  std::vector<std::string> order_;
};

}  // namespace merovac::bench
