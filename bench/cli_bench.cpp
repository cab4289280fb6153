// Throughput of the command line: 64 pictures of 1600 x 1600 measured with --jobs 1 and
// --jobs 2, in pictures per second (items_per_second). The process is held to two
// processors, so that the two runs compare one worker with two on the same two processors.
// "filter_threads:1" is the single-job run with the filters on one thread as well: one
// picture at a time on one processor.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>

#include "cli/cli_run.hpp"
#include "formats/bmp_writer.hpp"
#include "kernels/filters.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

constexpr int Pictures = 64;
constexpr int Side = 1600;

// A folder of fibre pictures at different angles and widths, written once per process.
const std::string& pictureFolder() {
  static const std::string folder = [] {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "merovac-cli-bench";
    std::filesystem::create_directories(path);
    for (int i = 0; i < Pictures; ++i) {
      const std::filesystem::path file = path / ("fibre_" + std::to_string(100 + i) + ".bmp");
      if (std::filesystem::exists(file)) continue;
      samples::FibreLayout layout{.width = Side, .height = Side, .angleDegrees = (i % 17) - 8.0,
                              .fibreWidth = 60.0 + 5.0 * i, .axisX = Side / 2.0,
                              .axisY = Side / 2.0 + (i % 5), .edgeBlur = 5, .noise = 6,
                              .seed = std::uint64_t(i + 1)};
      writeBmp24File(file.string(), Side, Side, samples::drawFibre(layout).data());
    }
    return path.string();
  }();
  return folder;
}

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

void measureFolder(benchmark::State& state, int jobs, int filterThreads) {
  const std::string& folder = pictureFolder();
  NullBuffer sink;
  std::ostream out(&sink);
  setFilterThreads(filterThreads);
  for (auto _ : state) {
    const int status = cli::runCli({"--jobs", std::to_string(jobs), folder}, NumberSeparators{},
                                   out, out);
    if (status != 0) state.SkipWithError("a picture was not measured");
  }
  setFilterThreads(0);
  state.SetItemsProcessed(state.iterations() * Pictures);
}

BENCHMARK_CAPTURE(measureFolder, jobs:1, 1, 0)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(measureFolder, jobs:1/filter_threads:1, 1, 1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(measureFolder, jobs:2, 2, 0)->Unit(benchmark::kSecond)->UseRealTime();

// Keeps the process on the first two processors it may use.
void holdToTwoProcessors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t two;
  CPU_ZERO(&two);
  int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  if (kept < 2) std::fprintf(stderr, "only one processor: jobs 2 cannot run in parallel\n");
  sched_setaffinity(0, sizeof two, &two);
}

}  // namespace
}  // namespace merovac

int main(int argc, char** argv) {
  merovac::holdToTwoProcessors();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
