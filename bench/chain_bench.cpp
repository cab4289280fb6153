// The analysis chain on a 1600 x 1600 fibre picture: each step as a click runs it (its stage
// display included), each entry of the stage display, the whole chain, and the loops between
// the planes and the picture, plain against tiled.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_writer.hpp"
#include "fibre_picture.hpp"
#include "filters.hpp"
#include "headless_front_end.hpp"
#include "pipeline.hpp"
#include "ratio_reporter.hpp"

namespace merovac {
namespace {

constexpr int Side = 1600;

// A pipeline that has run the chain once on the picture, so that every step has its input.
struct Rig {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("merovac-chain-bench-" + std::to_string(::getpid()));
  HeadlessFrontEnd ui;
  Pipeline pipeline{ui};
  PipelineState& state = pipeline.state();

  Rig() {
    std::filesystem::create_directories(folder);
    const samples::FibreSpec fibre{.width = Side, .height = Side, .angleDegrees = 3.0,
                                   .fibreWidth = 400.0, .axisX = 800.0, .axisY = 800.0};
    writeBmp24File((folder / "fibre.bmp").string(), Side, Side, samples::drawFibre(fibre).data());
    ui.folder = folder.string();
    ui.selectAll({"fibre.bmp"});
    ui.attach(pipeline);
    setFilterThreads(1);
    runChain();
    if (state.StepFailed || state.File_MNC.empty()) {
      std::fprintf(stderr, "the chain found no width on the benchmark picture\n");
      std::exit(1);
    }
  }
  ~Rig() { std::filesystem::remove_all(folder); }

  void runChain() {
    pipeline.lowPassFilter1();
    pipeline.gradient();
    pipeline.lowPassFilter2();
    pipeline.thresholdAndIdentify();
    pipeline.edgeLinesAndWidth();
    ui.lines.clear();
  }
};

Rig& rig() {
  static Rig instance;
  return instance;
}

template <typename Body>
void add(const std::string& name, Body body) {
  benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& s) {
    Rig& r = rig();
    for (auto _ : s) body(r);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}

void registerAll() {
  // The steps as a click runs them, on one thread.
  const std::pair<const char*, void (Pipeline::*)()> steps[] = {
      {"low_pass_1", &Pipeline::lowPassFilter1},   {"gradient", &Pipeline::gradient},
      {"low_pass_2", &Pipeline::lowPassFilter2},   {"threshold", &Pipeline::thresholdAndIdentify},
      {"edge_lines", &Pipeline::edgeLinesAndWidth}};
  for (const auto& [name, step] : steps)
    add(std::string(name) + "/step", [step](Rig& r) {
      setFilterThreads(1);
      (r.pipeline.*step)();
      r.ui.lines.clear();
    });
  for (int entry = 0; entry < StageCount; ++entry)
    add("display/entry_" + std::to_string(entry), [entry](Rig& r) {
      r.ui.setItemIndex(-1);
      r.ui.setItemIndex(entry);
    });
  for (const int threads : {1, 2})
    add("chain/window/threads:" + std::to_string(threads), [threads](Rig& r) {
      setFilterThreads(threads);
      r.runChain();
    });
}

}  // namespace
}  // namespace merovac

int main(int argc, char** argv) {
  merovac::registerAll();
  return merovac::bench::runWithRatios(argc, argv);
}
