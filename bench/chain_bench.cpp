// The analysis chain on a 1600 x 1600 fibre picture: each step as a click runs it (its stage
// display included) and as a batch run does it, each entry of the stage display, the whole
// chain as clicked and as a batch run against the same work done by the plain loops, and the
// loops between the planes and the picture, plain against tiled. The filters run on one
// thread unless a name says otherwise.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_writer.hpp"
#include "fibre_picture.hpp"
#include "filters.hpp"
#include "fit_line.hpp"
#include "flood_fill.hpp"
#include "gauss_kernel.hpp"
#include "headless_front_end.hpp"
#include "picture.hpp"
#include "pipeline.hpp"
#include "ratio_reporter.hpp"
#include "reference_filters.hpp"
#include "reference_render.hpp"
#include "render.hpp"

namespace merovac {
namespace {

constexpr int Side = 1600;

// A pipeline that has run the chain once on the picture, so that every step has its input.
struct Rig {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("merovac-chain-bench-" + std::to_string(::getpid()));
  HeadlessFrontEnd ui;
  Pipeline pipeline{ui};
  PipelineState& state = pipeline.state();

  Rig() {
    std::filesystem::create_directories(folder);
    const samples::FibreLayout fibre{.width = Side,
                                     .height = Side,
                                     .angleDegrees = 3.0,
                                     .fibreWidth = 400.0,
                                     .axisX = 800.0,
                                     .axisY = 800.0};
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

// Output of the loops, and the threshold stage's picture with its codes in colour.
struct Scratch {
  TStagePlane plane;
  Plane<std::uint8_t> bytes;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t(Side) * Side * 3);
  std::vector<std::uint8_t> coded = pixels;
  BandPoints upper, lower;

  Scratch() { renderWithCodes(rig().state.Data_Prah.data(), Side, Side, coded.data()); }
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

// The batch run's work done by the plain loops, step by step in the same order: the planes
// zeroed, the green channel, both filters with their rescaling, the threshold, the rendered
// stage, the fills (the program's own: they have no plain counterpart), the read-back and
// the bands with their lines. The width's arithmetic and marks (a few thousand cells) are
// left out.
struct PlainChain {
  PipelineState state;
  Plane<std::uint8_t> green;
  Picture picture;
  BandPoints upper, lower;

  void run(const Rig& r) {
    picture.loadFromFile(r.state.CurrentFile);
    const int W = picture.width();
    const int H = picture.height();
    state.Data_LPF1.zero();
    reference::readGreen(picture.buffer(), W, H, green.data());
    reference::convolve9x9(green.data(), W, H, GaussKernel(r.ui.lpf1Value()),
                           state.Data_LPF1.data());
    state.Data_Grad.zero();
    reference::gradientMagnitude(state.Data_LPF1.data(), W, H, state.Data_Grad.data());
    reference::NormalizePlane(state.Data_Grad.data(), W, H);
    state.Data_LPF2.zero();
    reference::convolve9x9(state.Data_Grad.data(), W, H, GaussKernel(r.ui.lpf2Value()),
                           state.Data_LPF2.data());
    reference::NormalizePlane(state.Data_LPF2.data(), W, H);
    state.Data_Prah.zero();
    const TStagePlane& prah = state.Data_Prah;
    reference::thresholdWindow(state.Data_LPF2.data(), W, H, float(r.ui.prahValue()),
                               state.Data_Prah.data());
    reference::renderWithCodes(prah.data(), W, H, picture.buffer());
    const int xm = W / 2;
    const auto fillFirstWhite = [&](int from, int to, int step, Bgr colour) {
      for (int y = from; y != to + step; y += step)
        if (prah(xm, y) == 255.0f) return floodFill(picture, xm, y, colour);
    };
    fillFirstWhite(0, H / 2, 1, UpperFill);
    fillFirstWhite(H - 1, H / 2, -1, LowerFill);
    reference::readBackCodes(picture.buffer(), W, H, state.Data_Prah.data());
    reference::collectBand(prah.data(), W, H, CodeUpper, upper.xs, upper.ys);
    reference::collectBand(prah.data(), W, H, CodeLower, lower.xs, lower.ys);
    benchmark::DoNotOptimize(FitLine(upper.xs, upper.ys));
    benchmark::DoNotOptimize(FitLine(lower.xs, lower.ys));
    state.Data_Marks.zero();
  }

  // The plain work must give the chain's own threshold stage, or it measures something else.
  void requireSameResult(const Rig& r) {
    run(r);
    if (std::memcmp(state.Data_Prah.data(), r.state.Data_Prah.data(),
                    PlaneCells * sizeof(float)) != 0) {
      std::fprintf(stderr, "the plain chain's threshold stage differs from the chain's\n");
      std::exit(1);
    }
  }
};

template <typename Body>
void add(const std::string& name, Body body) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [body](benchmark::State& s) {
                                 Rig& r = rig();
                                 setFilterThreads(1);
                                 for (auto _ : s) body(r);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void registerAll() {
  // The steps as a click runs them, on one thread.
  const std::pair<const char*, void (Pipeline::*)()> steps[] = {
      {"low_pass_1", &Pipeline::lowPassFilter1},
      {"gradient", &Pipeline::gradient},
      {"low_pass_2", &Pipeline::lowPassFilter2},
      {"threshold", &Pipeline::thresholdAndIdentify},
      {"edge_lines", &Pipeline::edgeLinesAndWidth}};
  for (const auto& [name, step] : steps)
    add(std::string(name) + "/step", [step](Rig& r) {
      (r.pipeline.*step)();
      r.ui.lines.clear();
    });
  for (const auto& [name, step] : steps)
    for (const int threads : {1, 2})
      add(std::string(name) + "/batch/threads:" + std::to_string(threads), [step, threads](Rig& r) {
        setFilterThreads(threads);
        r.state.BatchMode = true;
        (r.pipeline.*step)();
        r.state.BatchMode = false;
        r.ui.lines.clear();
      });
  for (int entry = 0; entry < StageCount; ++entry)
    add("display/entry_" + std::to_string(entry), [entry](Rig& r) {
      r.ui.setItemIndex(-1);
      r.ui.setItemIndex(entry);
    });
  // The whole chain as clicked (each step shows its stage) and as a batch run does it.
  for (const bool batch : {false, true})
    for (const int threads : {1, 2})
      add(std::string("chain/") + (batch ? "batch" : "window") +
              "/threads:" + std::to_string(threads),
          [batch, threads](Rig& r) {
            setFilterThreads(threads);
            r.state.BatchMode = batch;
            r.state.CurrentFile = (r.folder / "fibre.bmp").string();
            r.runChain();
            r.state.BatchMode = false;
          });
  add("chain/plain", [](Rig& r) {
    static PlainChain plain;
    static const bool checked = (plain.requireSameResult(r), true);
    benchmark::DoNotOptimize(checked);
    plain.run(r);
  });

  // The loops between the planes and the picture, on the chain's own planes and pixels.
  struct Loop {
    const char* name;
    void (*plain)(Rig&, Scratch&);
    void (*fast)(Rig&, Scratch&);
  };
  static const Loop loops[] = {
      {"threshold_render",
       [](Rig& r, Scratch& s) {
         reference::thresholdWindow(r.state.Data_LPF2.data(), Side, Side, 42.0f, s.plane.data());
         reference::renderWithCodes(s.plane.data(), Side, Side, s.pixels.data());
       },
       [](Rig& r, Scratch& s) {
         thresholdAndRender(r.state.Data_LPF2.data(), Side, Side, 42.0f, s.plane.data(),
                            s.pixels.data());
       }},
      {"render_grey",
       [](Rig& r, Scratch& s) {
         reference::renderGrey(r.state.Data_LPF2.data(), Side, Side, s.pixels.data());
       },
       [](Rig& r, Scratch& s) {
         renderGrey(r.state.Data_LPF2.data(), Side, Side, s.pixels.data());
       }},
      {"render_codes",
       [](Rig& r, Scratch& s) {
         reference::renderWithCodes(r.state.Data_Prah.data(), Side, Side, s.pixels.data());
       },
       [](Rig& r, Scratch& s) {
         renderWithCodes(r.state.Data_Prah.data(), Side, Side, s.pixels.data());
       }},
      {"read_back",
       [](Rig&, Scratch& s) {
         reference::readBackCodes(s.coded.data(), Side, Side, s.plane.data());
       },
       [](Rig&, Scratch& s) { readBackCodes(s.coded.data(), Side, Side, s.plane.data()); }},
      {"paint_marks",
       [](Rig& r, Scratch& s) {
         reference::paintMarks(r.state.Data_Marks.data(), Side, Side, s.pixels.data());
       },
       [](Rig& r, Scratch& s) {
         paintMarks(r.state.Data_Marks.data(), Side, Side, s.pixels.data());
       }},
      {"read_green",
       [](Rig&, Scratch& s) { reference::readGreen(s.coded.data(), Side, Side, s.bytes.data()); },
       [](Rig&, Scratch& s) { readGreen(s.coded.data(), Side, Side, s.bytes.data()); }},
      {"collect_bands",
       [](Rig& r, Scratch& s) {
         reference::collectBand(r.state.Data_Prah.data(), Side, Side, CodeUpper, s.upper.xs,
                                s.upper.ys);
         reference::collectBand(r.state.Data_Prah.data(), Side, Side, CodeLower, s.lower.xs,
                                s.lower.ys);
       },
       [](Rig& r, Scratch& s) {
         collectBands(r.state.Data_Prah.data(), Side, Side, s.upper, s.lower);
       }},
  };
  for (const Loop& loop : loops) {
    add(std::string(loop.name) + "/plain", [&loop](Rig& r) { loop.plain(r, scratch()); });
    add(std::string(loop.name) + "/fast", [&loop](Rig& r) { loop.fast(r, scratch()); });
  }

  // One white region over the whole picture, recoloured by every fill.
  add("flood_fill/fast", [](Rig&) {
    static Picture picture = [] {
      Picture p;
      p.assign(Side, Side, std::vector<std::uint8_t>(std::size_t(Side) * Side * 3, 255));
      return p;
    }();
    static bool blue = false;
    blue = !blue;
    floodFill(picture, Side / 2, Side / 2, blue ? UpperFill : LowerFill);
  });
}

}  // namespace
}  // namespace merovac

int main(int argc, char** argv) {
  merovac::registerAll();
  return merovac::bench::runWithRatios(argc, argv);
}
