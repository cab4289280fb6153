// Throughput of the command line over a generated folder of 120 fibre pictures of 1600 x 1200,
// the size cameras make, in pictures per second: one job held to one processor (its filters
// on one thread too), against --jobs N for N = 1, 2, 4, 8 and every processor the process
// may use (pin it with taskset). First each as a Google Benchmark (items_per_second), then
// the goal: the variants interleaved round by round, pictures per second at --jobs N against
// N times the one job on one processor and beside the same speed-up of an integer loop on
// N threads (bench/scaling_controls.hpp), medians and ranges; and a job's start-up and time
// per picture. With --goals only the goal runs.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/goal_main.hpp"
#include "bench/interleaved.hpp"
#include "bench/scaling_controls.hpp"
#include "cli/cli_run.hpp"
#include "picture_files/bmp_writer.hpp"
#include "kernels/filters.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

constexpr int Pictures = 120;
constexpr int Width = 1600;
constexpr int Height = 1200;

std::string pictureName(int i) { return "fibre_" + std::to_string(100 + i) + ".bmp"; }

// A folder of fibre pictures at different angles and widths, written once per process and
// removed at its end.
struct PictureFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("merovac-cli-bench-" + std::to_string(::getpid()));
  PictureFolder() {
    std::filesystem::create_directories(path);
    for (int i = 0; i < Pictures; ++i) {
      const samples::FibreLayout layout{.width = Width, .height = Height,
                                        .angleDegrees = (i % 17) - 8.0,
                                        .fibreWidth = 60.0 + 4.0 * i, .axisX = Width / 2.0,
                                        .axisY = Height / 2.0 + (i % 5), .edgeBlur = 5,
                                        .noise = 6, .seed = std::uint64_t(i + 1)};
      writeBmp24File((path / pictureName(i)).string(), Width,
                     Height, samples::drawFibre(layout).data());
    }
  }
  ~PictureFolder() { std::filesystem::remove_all(path); }
};

const std::string& pictureFolder() {
  static const PictureFolder folder;
  static const std::string path = folder.path.string();
  return path;
}

std::string picturePath(int i) {
  return (std::filesystem::path(pictureFolder()) / pictureName(i)).string();
}

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

cpu_set_t allowedProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  return allowed;
}

// Runs body held to the first allowed processor (a run's workers inherit it).
void onOneProcessor(const std::function<void()>& body) {
  static const cpu_set_t allowed = allowedProcessors();
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &one);
      break;
    }
  sched_setaffinity(0, sizeof one, &one);
  body();
  sched_setaffinity(0, sizeof allowed, &allowed);
}

// The first `pictures` of the folder through the command line; false when a picture was not
// measured. With `oneProcessor` the run is held to one processor (onOneProcessor).
bool measureFolder(int jobs, bool oneProcessor, int pictures = Pictures) {
  NullBuffer sink;
  std::ostream out(&sink);
  std::vector<std::string> args = {"--jobs", std::to_string(jobs)};
  if (pictures == Pictures) {
    args.push_back(pictureFolder());
  } else {
    for (int i = 0; i < pictures; ++i) args.push_back(picturePath(i));
  }
  int status = 0;
  const std::function<void()> run = [&] {
    status = cli::runCli(args, NumberSeparators{}, out, out);
  };
  oneProcessor ? onOneProcessor(run) : run();
  return status == 0;
}

std::vector<int> jobCounts() {
  const cpu_set_t allowed = allowedProcessors();
  const int processors = CPU_COUNT(&allowed);
  std::vector<int> counts;
  for (const int n : {1, 2, 4, 8})
    if (n < processors) counts.push_back(n);
  counts.push_back(processors);
  return counts;
}

void registerAll() {
  const auto add = [](const std::string& name, int jobs, bool oneProcessor) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [jobs, oneProcessor](benchmark::State& state) {
                                   for (auto _ : state)
                                     if (!measureFolder(jobs, oneProcessor))
                                       state.SkipWithError("a picture was not measured");
                                   state.SetItemsProcessed(state.iterations() * Pictures);
                                 })
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  };
  add("folder/one_processor", 1, true);
  for (const int jobs : jobCounts()) add("folder/jobs:" + std::to_string(jobs), jobs, false);
}

// Per N: the folder at --jobs N, its first N pictures (one a job) at --jobs N, and the
// controls on N threads of their own, as the jobs are.
void runGoals() {
  constexpr int Rounds = 5;
  constexpr int ControlRepeats = 40;  // about a second, as long as a folder's run
  bench::Interleaved runs;
  const int one = runs.add("one job on one processor", [] { measureFolder(1, true); });
  struct ByJobs {
    int jobs, folder, firstPictures;
    bench::ScalingControl control;
  };
  std::vector<ByJobs> byJobs;
  for (const int jobs : jobCounts())
    byJobs.push_back({jobs, runs.add("jobs", [jobs] { measureFolder(jobs, false); }),
                      runs.add("jobs, one picture each", [jobs] { measureFolder(jobs, false, jobs); }),
                      bench::ScalingControl::add(runs, jobs, ControlRepeats, bench::onJobThreads,
                                                 onOneProcessor)});
  runs.run(Rounds);

  const auto perSecond = [](const bench::Spread& seconds) {
    return bench::Spread{Pictures / seconds.median, Pictures / seconds.high,
                         Pictures / seconds.low};
  };
  const bench::Spread single = perSecond(runs.seconds(one));
  std::printf("\nFolder of %d pictures of %d x %d, filters on %s: median of %d interleaved"
              " rounds, the range in brackets\n",
              Pictures, Width, Height, filterIsaName(filterIsa()), Rounds);
  std::printf("  one job on one processor: %.1f pictures/s (%.1f-%.1f)\n", single.median,
              single.low, single.high);
  for (const ByJobs& n : byJobs) {
    const bench::Spread rate = perSecond(runs.seconds(n.folder));
    // A job's time per picture from the pictures beyond the first, and its start-up: the
    // run of one picture a job less that picture's time.
    const bench::Spread perPicture = runs.perRound({n.folder, n.firstPictures}, [&](const double* s) {
      return (s[0] - s[1]) * n.jobs / (Pictures - n.jobs);
    });
    const bench::Spread startUp = runs.perRound({n.folder, n.firstPictures}, [&](const double* s) {
      return s[1] - (s[0] - s[1]) * n.jobs / (Pictures - n.jobs);
    });
    std::printf("  --jobs %-2d: %.1f pictures/s (%.1f-%.1f); a job's picture %.1f ms (%.1f-%.1f),"
                " its start-up %.1f ms (%.1f-%.1f)\n",
                n.jobs, rate.median, rate.low, rate.high, perPicture.median * 1e3,
                perPicture.low * 1e3, perPicture.high * 1e3, startUp.median * 1e3,
                startUp.low * 1e3, startUp.high * 1e3);
  }
  for (const ByJobs& n : byJobs) {
    // The speed-up over one job on one processor: pictures/s at N jobs over one job's.
    bench::printScaling("--jobs " + std::to_string(n.jobs), runs, one, n.folder, n.control,
                        0.8, 0.85);
  }
}

}  // namespace
}  // namespace merovac

int main(int argc, char** argv) {
  merovac::pictureFolder();  // written before anything is timed
  return merovac::bench::runBenchmarksAndGoals(argc, argv, merovac::registerAll, merovac::runGoals);
}
