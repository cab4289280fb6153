// What measuring every fibre costs against the chain's one fibre, both as the command line
// runs a picture (read, measure, its report), on one thread: `--fibres all` on a 1600 x 1200
// mat of 50 fibres 10 to 30 px wide against the batch chain on a 1600 x 1200 fibre (the goal
// is at most 5 times), interleaved round by round, beside a memory-streaming control in the
// same rounds that shows how busy the machine was.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chain/picture.hpp"
#include "cli/file_measurer.hpp"
#include "fibres/all_fibres.hpp"
#include "fibres/components.hpp"
#include "fibres/distance_map.hpp"
#include "fibres/skeleton.hpp"
#include "picture_files/bmp_writer.hpp"
#include "interleaved.hpp"
#include "scaling_controls.hpp"
#include "parallel/parallel_ranges.hpp"
#include "tools/fibre_mat.hpp"

namespace merovac {
namespace {

constexpr int W = 1600, H = 1200;

// Both pictures and every benchmark's shared settings live here. The members initialise in the
// order written, so `folder` must stay above `mat` and `fibre`, which are built from it. The
// process id in the folder's name keeps two runs at the same time apart.
struct Rig {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("merovac-fibres-bench-" + std::to_string(::getpid()));
  std::string mat = (folder / "mat.bmp").string();
  std::string fibre = (folder / "fibre.bmp").string();
  cli::FileMeasurer measurer{Parameters{}, ".", cli::LogMode::Batch};
  // Both buffers are filled when they are made, so their pages have been touched before `stream`
  // copies between them; otherwise the first copy would also pay for the system handing out
  // memory.
  std::vector<char> from = std::vector<char>(std::size_t(64) << 20, 1), to = std::vector<char>(std::size_t(64) << 20);

  Rig() {
    std::filesystem::create_directories(folder);
    samples::MatLook look{.width = W, .height = H, .blur = 1.0, .noise = 4.0};
    std::vector<samples::MatFibre> fibres;
    samples::NoiseSource random(50);
    // For a draw of 0.5 the arguments are 800, 600, 90 and a width of 20. The last one, 2000,
    // equals the diagonal of a 1600 x 1200 picture.
    for (int k = 0; k < 50; ++k)
      fibres.push_back(samples::straightFibre(W * random.next(), H * random.next(), 180.0 * random.next(),
                                              10.0 + 20.0 * random.next(), 2000.0));
    writeBmp24File(mat, W, H, samples::drawMat(fibres, look).data());
    const samples::FibreLayout one{.width = W, .height = H, .angleDegrees = 3.0, .fibreWidth = 300.0,
                                   .axisX = W / 2.0, .axisY = H / 2.0, .edgeBlur = 2.0, .noise = 6.0};
    writeBmp24File(fibre, W, H, samples::drawFibre(one).data());
    // The thread count is a setting outside the rig and stays in force for later benchmarks, so
    // code that raises it has to put it back to 1.
    setFilterThreads(1);
    // Each picture is measured once as a trial. A mat without one ok segment, or a fibre that is
    // not Measured, ends the program, since timing a failed measurement would give a meaningless
    // ratio.
    const FileReport all = measurer.measureFibres(mat, pagedFile(mat), Polarity::Auto);
    const FileReport chain = measurer.measure(fibre);
    if (!all.fibres || all.fibres->okSegments() == 0 || chain.status != FileStatus::Measured) {
      std::fprintf(stderr, "the benchmark's pictures were not measured\n");
      std::exit(1);
    }
    std::printf("the mat: %zu segments, %d ok\n", all.fibres->segments.size(), all.fibres->okSegments());
  }
  ~Rig() { std::filesystem::remove_all(folder); }

  // `pagedFile` is called inside the timed work, so opening the file counts here, as `measure` is
  // given only a path and has to read its picture too.
  void allFibres() { benchmark::DoNotOptimize(measurer.measureFibres(mat, pagedFile(mat), Polarity::Auto)); }
  void chain() { benchmark::DoNotOptimize(measurer.measure(fibre)); }
  void stream() {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
};

// Built on the first call and kept until the program exits, when the destructor removes the folder
// with its pictures.
Rig& rig() {
  static Rig made;
  return made;
}

void BM_AllFibresOnAMatOf50(benchmark::State& state) {
  for (auto _ : state) rig().allFibres();
}
BENCHMARK(BM_AllFibresOnAMatOf50)->Unit(benchmark::kMillisecond);

void BM_BatchChainOnOneFibre(benchmark::State& state) {
  for (auto _ : state) rig().chain();
}
BENCHMARK(BM_BatchChainOnOneFibre)->Unit(benchmark::kMillisecond);

// Where `--fibres all` spends its time on the mat, step by step, each on the previous step's
// result.
struct Steps {
  GreyPlane green;
  FibreMask mask;
  ColumnPlane<std::int32_t> distance;
  GreyPlane skeleton;
  std::vector<SkeletonPath> paths;
  // Runs the steps once in the order they depend on each other. The distance map takes the
  // skeleton as an argument, so thinning comes before it, although `distance` is declared first;
  // the paths need both.
  Steps() {
    Picture picture;
    picture.loadFromFile(rig().mat);
    green = greenOfPicture(picture.width(), picture.height(), picture.buffer());
    mask = findFibreMask(green, Polarity::Auto);
    skeleton = thinToSkeleton(mask.mask);
    distance = squaredDistanceMapAt(mask.mask, skeleton);
    paths = skeletonPaths(skeleton, distance);
  }
};

Steps& steps() {
  static Steps made;
  return made;
}

// Each case reads stored inputs and leaves them unchanged, so the case numbers need not follow the
// order of the steps. Fetching `steps()` before the loop keeps the preparation out of the time.
void BM_Step(benchmark::State& state, int step) {
  Steps& s = steps();
  for (auto _ : state) switch (step) {
      case 0: benchmark::DoNotOptimize(smoothBinomial(s.green)); break;
      case 1: benchmark::DoNotOptimize(findFibreMask(s.green, Polarity::Auto)); break;
      case 2: benchmark::DoNotOptimize(labelComponents(s.mask.mask, 1, true)); break;
      case 3: benchmark::DoNotOptimize(squaredDistanceMapAt(s.mask.mask, s.skeleton)); break;
      case 4: benchmark::DoNotOptimize(thinToSkeleton(s.mask.mask)); break;
      case 5: benchmark::DoNotOptimize(skeletonPaths(s.skeleton, s.distance)); break;
      case 6:
        // Paths of one or two pixels are passed over. The rest get the polarity stored with the
        // mask, not Auto.
        for (const SkeletonPath& path : s.paths)
          if (path.pixels.size() >= 3)
            benchmark::DoNotOptimize(measureSegment(s.green, s.mask.mask, s.distance, path, s.mask.polarity));
        break;
      default: benchmark::DoNotOptimize(measureAllFibres(s.green, Polarity::Auto)); break;
    }
}
// The macro turns its second argument into the benchmark's name, which is why it can hold spaces,
// and hands the number on as `step`.
BENCHMARK_CAPTURE(BM_Step, smoothing, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, mask (with the polarity), 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, components, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, distance map on the skeleton, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, thinning, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, paths, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, segments, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, all steps, 7)->Unit(benchmark::kMillisecond);

// The segments are measured on the filters' threads: every fibre of the mat (without reading
// the file) on 1 and on 4 threads, beside the integer and streaming loops on as many, in the
// same rounds. Only the segments' share gains; the steps before them are serial.
void BM_AllFibresOnThreads(benchmark::State& state) {
  Steps& s = steps();
  constexpr int Threads = 4;
  for (auto _ : state) {
    bench::Interleaved rounds;
    // The variants take turns within a round and share one thread setting, so each sets its own
    // count every time it runs.
    const int one = rounds.add("every fibre, 1 thread", [&] {
      setFilterThreads(1);
      benchmark::DoNotOptimize(measureAllFibres(s.green, Polarity::Auto));
    });
    const int many = rounds.add("every fibre, 4 threads", [&] {
      setFilterThreads(Threads);
      benchmark::DoNotOptimize(measureAllFibres(s.green, Polarity::Auto));
    });
    const bench::ScalingControl control = bench::ScalingControl::add(rounds, Threads, 1, bench::onFilterThreads);
    rounds.run(9);
    setFilterThreads(1);
    // One thread's time over four threads' time, so above 1 is faster: 200 ms against 80 ms gives
    // 2.5. If half the work were serial, four threads could reach at most 1 / (0.5 + 0.5 / 4) =
    // 1.6.
    const bench::Spread speedUp = rounds.ratio(one, many);
    const bench::Spread integer = control.integerSpeedUp(rounds);
    state.counters["speed-up"] = speedUp.median;
    std::printf("\n  every fibre %.1f ms on 1 thread, %.1f ms on %d: speed-up %.2fx (%.2f-%.2f); in the same rounds"
                " the integer loop %.2fx (%.2f-%.2f)\n",
                1e3 * rounds.seconds(one).median, 1e3 * rounds.seconds(many).median, Threads, speedUp.median,
                speedUp.low, speedUp.high, integer.median, integer.low, integer.high);
  }
}
// One iteration is enough, because the body repeats the work over nine rounds itself and prints
// its own line.
BENCHMARK(BM_AllFibresOnThreads)->Iterations(1)->Unit(benchmark::kMillisecond);

// The two and the control in the same rounds.
void BM_AllFibresAgainstTheChain(benchmark::State& state) {
  // Fetched before the loop, so drawing and writing the pictures is not part of the time.
  Rig& r = rig();
  for (auto _ : state) {
    bench::Interleaved rounds;
    const int all = rounds.add("--fibres all", [&] { r.allFibres(); });
    const int chain = rounds.add("batch chain", [&] { r.chain(); });
    const int stream = rounds.add("streaming 64 MiB", [&] { r.stream(); });
    rounds.run(9);
    const bench::Spread ratio = rounds.ratio(all, chain);
    state.counters["ratio"] = ratio.median;
    std::printf("\n  --fibres all %.1f ms, batch chain %.1f ms, streaming control %.1f ms (medians of 9 rounds)\n",
                1e3 * rounds.seconds(all).median, 1e3 * rounds.seconds(chain).median, 1e3 * rounds.seconds(stream).median);
    // The ratio is a cost, so smaller is better and `false` marks 5.0 as an upper limit: 150 ms
    // against 40 ms is 3.75 and meets it.
    bench::printGoal("--fibres all on a mat of 50 / the batch chain on one fibre", ratio, 5.0, false);
  }
}
BENCHMARK(BM_AllFibresAgainstTheChain)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merovac

BENCHMARK_MAIN();
