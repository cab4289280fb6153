#pragma once

// What a benchmark program with goals does with its arguments: `--goals` first runs the goals
// alone, `--benchmarks-only` the benchmarks alone (what CI runs to see the program work),
// anything else both, the benchmarks taking the arguments.

#include <benchmark/benchmark.h>

#include <string>

namespace merovac::bench {

inline int runBenchmarksAndGoals(int argc, char** argv, void (*registerAll)(), void (*runGoals)()) {
  const std::string first = argc > 1 ? argv[1] : "";
  const bool goalsOnly = first == "--goals";
  const bool benchmarksOnly = first == "--benchmarks-only";
  if (benchmarksOnly) {
    --argc;
    ++argv;
  }
  if (!goalsOnly) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  if (!benchmarksOnly) runGoals();
  return 0;
}

}  // namespace merovac::bench
