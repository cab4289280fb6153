// What the trust in a width costs beside the chain, on a 1600 x 1200 fibre: the batch chain
// (which includes the edge measurement), the edge measurement and the figures alone, their
// share of the chain without them (counter `share`, the goal is at most 0.2), and the advice
// for a suspect picture (runs only for such pictures) against one batch chain.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "advice/advice.hpp"
#include "chain/headless_front_end.hpp"
#include "chain/pipeline.hpp"
#include "formats/bmp_writer.hpp"
#include "measurement/measurement.hpp"
#include "parallel/parallel_ranges.hpp"
#include "quality/edge_measurement.hpp"
#include "quality/verdict.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

constexpr int W = 1600, H = 1200;

// A folder with a plain fibre and a noisy one (suspect at LPF1 1), a pipeline that has run the
// chain on the plain one, and its picture's green plane column by column.
struct Rig {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("merovac-quality-bench-" + std::to_string(::getpid()));
  HeadlessFrontEnd ui;
  Pipeline pipeline{ui};
  Plane<std::uint8_t> green;

  Rig() {
    std::filesystem::create_directories(folder);
    samples::FibreLayout fibre{.width = W, .height = H, .angleDegrees = 3.0, .fibreWidth = 300.0,
                               .axisX = W / 2.0, .axisY = H / 2.0, .edgeBlur = 2.0, .noise = 6.0};
    const std::vector<std::uint8_t> bgr = samples::drawFibre(fibre);
    writeBmp24File((folder / "plain.bmp").string(), W, H, bgr.data());
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y) green(x, y) = bgr[(std::size_t(y) * W + std::size_t(x)) * 3 + 1];
    fibre.noise = 40.0;
    fibre.fibreWidth = 80.0;
    writeBmp24File((folder / "noisy.bmp").string(), W, H, samples::drawFibre(fibre).data());
    ui.folder = folder.string();
    ui.pictureShown = false;
    ui.attach(pipeline);
    setFilterThreads(1);
    runBatchChain("plain.bmp");
    if (pipeline.state().StepFailed || !pipeline.lastMeasurement().edges.measured) {
      std::fprintf(stderr, "the chain found no width on the benchmark picture\n");
      std::exit(1);
    }
  }
  ~Rig() { std::filesystem::remove_all(folder); }

  void runBatchChain(const std::string& name) {
    PipelineState& state = pipeline.state();
    state.BatchMode = true;
    state.CurrentFile = (folder / name).string();
    pipeline.runChain();
    state.BatchMode = false;
    ui.lines.clear();
  }

  // The edge measurement and the figures made from it, as the edge-lines step and the tables
  // make them.
  double figures() {
    const Measurement& m = pipeline.lastMeasurement();
    Measurement again = m;
    again.edges = measureEdges({green.data(), PlaneSize, W, H}, {m.upperSlope, m.upperOffset}, {m.lowerSlope, m.lowerOffset});
    const auto figures = trustFigures(again);
    return *figures.back().value + double(verdictOf(again) == Verdict::Ok);
  }
};

Rig& rig() {
  static Rig made;
  return made;
}

void BM_BatchChain(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) r.runBatchChain("plain.bmp");
}
BENCHMARK(BM_BatchChain)->Unit(benchmark::kMillisecond);

void BM_EdgeMeasurementAndFigures(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) benchmark::DoNotOptimize(r.figures());
}
BENCHMARK(BM_EdgeMeasurementAndFigures)->Unit(benchmark::kMillisecond);

// The two interleaved, round by round: the share of the chain without the measurement that
// the measurement and its figures add.
void BM_ShareOfTheChain(benchmark::State& state) {
  Rig& r = rig();
  using Clock = std::chrono::steady_clock;
  double chain = 0.0, figures = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    r.runBatchChain("plain.bmp");
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(r.figures());
    const auto end = Clock::now();
    chain += std::chrono::duration<double>(middle - start).count();
    figures += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["share"] = figures / (chain - figures);
}
BENCHMARK(BM_ShareOfTheChain)->Unit(benchmark::kMillisecond);

// The advice for the noisy picture: the chain again under LPF1 2, then 4, until one is ok.
void BM_AdviceForASuspectPicture(benchmark::State& state) {
  Rig& r = rig();
  AdviceFinder finder;
  for (auto _ : state) benchmark::DoNotOptimize(finder.find(r.folder.string(), "noisy.bmp", 1.0, 1.0, 42, std::nullopt));
}
BENCHMARK(BM_AdviceForASuspectPicture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merovac

BENCHMARK_MAIN();
