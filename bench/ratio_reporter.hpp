#pragma once

// A console reporter that ends the run with a table of ratios between the variants of each
// step, measured in the same run. Benchmarks are named "<step>/<variant>"; the variant
// "plain" is the reference of its step, "opencv/..." the outside peer and "floor:<isa>" the
// least time of the step's additions on that instruction set.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace merovac::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the step; without, the single run.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      const std::string& name = run.run_name.function_name;
      const double ms = run.GetAdjustedRealTime() *
                        benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      Step& step = steps_[name.substr(0, slash)];
      if (step.order < 0) step.order = int(steps_.size());
      step.variants.push_back({name.substr(slash + 1), ms});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::vector<std::pair<int, const std::string*>> order;
    for (const auto& [name, step] : steps_) order.push_back({step.order, &name});
    std::sort(order.begin(), order.end());
    std::printf("\n%-18s %-22s %10s %12s %12s %12s\n", "step", "variant", "ms", "plain/this",
                "this/opencv", "this/floor");
    for (const auto& [unused, name] : order) {
      const Step& step = steps_.at(*name);
      const double plain = step.find("plain");
      const double opencv = step.find("opencv/threads:1");
      for (const Variant& v : step.variants) {
        std::printf("%-18s %-22s %10.3f", name->c_str(), v.name.c_str(), v.ms);
        if (plain > 0)
          std::printf(" %12.1f", plain / v.ms);
        else
          std::printf(" %12s", "");
        if (opencv > 0)
          std::printf(" %12.2f", v.ms / opencv);
        else
          std::printf(" %12s", "");
        // "<isa>/threads:1" against "floor:<isa>", both one thread.
        const std::size_t slash = v.name.find("/threads:1");
        const double floor =
            slash == std::string::npos ? 0.0 : step.find("floor:" + v.name.substr(0, slash));
        if (floor > 0) std::printf(" %12.2f", v.ms / floor);
        std::printf("\n");
      }
    }
  }

 private:
  struct Variant {
    std::string name;
    double ms;
  };
  struct Step {
    int order = -1;
    std::vector<Variant> variants;
    double find(const std::string& variant) const {
      for (const Variant& v : variants)
        if (v.name == variant) return v.ms;
      return 0.0;
    }
  };
  std::map<std::string, Step> steps_;
};

// Runs the registered benchmarks with the ratio table at the end. Unless the command line
// says otherwise, each runs 5 times and the table takes the median.
inline int runWithRatios(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
  const auto given = [&](const std::string& flag) {
    const std::string name = flag.substr(0, flag.find('='));
    return std::any_of(args.begin(), args.end(),
                       [&](const char* arg) { return std::string(arg).starts_with(name); });
  };
  if (!given(repetitions)) {
    args.push_back(repetitions.data());
    if (!given(aggregatesOnly)) args.push_back(aggregatesOnly.data());
  }
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace merovac::bench
