// The analysis chain on fibre pictures of the sizes cameras make (1600 x 1200, 1280 x 1024,
// 800 x 600) and of the largest accepted size, 1600 x 1600: each step as a click runs it (its
// stage display included) and as a batch run does it, each entry of the stage display, the
// whole chain as clicked and as a batch run against the same work done by the plain loops,
// and the loops between the planes and the picture, plain against tiled. The filters run on
// one thread unless a name says otherwise.
//
// Then the profile: the chain as clicked and as a batch run, pass by pass, on one and two
// threads, each pass with the bytes it moves and its floor (memory bandwidth or additions
// measured in the same run), on one size (--size WxH, 1600 x 1200 unless given); and on every
// size the ratios that the chain's speed is judged by, the variants interleaved round by
// round, with their medians and ranges. With --profile only the profile runs, with --goals
// only the ratios.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/interleaved.hpp"
#include "bench/machine_floor.hpp"
#include "bench/pass_profile.hpp"
#include "bench/ratio_reporter.hpp"
#include "chain/fit_line.hpp"
#include "chain/flood_fill.hpp"
#include "chain/headless_front_end.hpp"
#include "chain/picture.hpp"
#include "chain/pipeline.hpp"
#include "formats/bmp_writer.hpp"
#include "kernels/filters.hpp"
#include "kernels/gauss_kernel.hpp"
#include "kernels/render.hpp"
#include "quality/edge_measurement.hpp"
#include "tests/reference_filters.hpp"
#include "tests/reference_render.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

// The side of the loops' pictures and of the steps' benchmarks.
constexpr int Side = 1600;

struct PictureSize {
  int W;
  int H;
  std::string name() const { return std::to_string(W) + "x" + std::to_string(H); }
  auto operator<=>(const PictureSize&) const = default;
};

// The sizes cameras make, then the largest accepted picture.
constexpr PictureSize CameraSizes[] = {{1600, 1200}, {1280, 1024}, {800, 600}, {1600, 1600}};

// A pipeline that has run the chain once on the picture, so that every step has its input.
struct Rig {
  const int W;
  const int H;
  std::filesystem::path folder;
  HeadlessFrontEnd ui;
  Pipeline pipeline{ui};
  PipelineState& state = pipeline.state();
  double fileBytes = 0;

  explicit Rig(PictureSize size)
      : W(size.W),
        H(size.H),
        folder(std::filesystem::temp_directory_path() /
               ("merovac-chain-bench-" + std::to_string(::getpid()) + "-" + size.name())) {
    std::filesystem::create_directories(folder);
    const samples::FibreLayout fibre{.width = W,
                                     .height = H,
                                     .angleDegrees = 3.0,
                                     .fibreWidth = H / 4.0,
                                     .axisX = W / 2.0,
                                     .axisY = H / 2.0};
    writeBmp24File((folder / "fibre.bmp").string(), W, H, samples::drawFibre(fibre).data());
    ui.folder = folder.string();
    ui.setSelectedFiles({"fibre.bmp"});
    ui.attach(pipeline);
    setFilterThreads(1);
    runChain();
    fileBytes = double(std::filesystem::file_size(folder / "fibre.bmp"));
    if (state.StepFailed || state.File_MNC.empty()) {
      std::fprintf(stderr, "the chain found no width on the benchmark picture\n");
      std::exit(1);
    }
  }
  ~Rig() { std::filesystem::remove_all(folder); }

  // The whole chain as clicked (each step shows its stage) or as a batch run does it; with
  // `seen` false as the command line runs it, the view picture seen by no one.
  void runChain(bool batch, int threads, bool seen = true) {
    setFilterThreads(threads);
    ui.pictureShown = seen;
    state.BatchMode = batch;
    state.CurrentFile = (folder / "fibre.bmp").string();
    runChain();
    state.BatchMode = false;
    ui.pictureShown = true;
  }

  void runChain() {
    pipeline.runChain();
    ui.lines.clear();
  }
};

Rig& rig(PictureSize size = {Side, Side}) {
  static std::map<PictureSize, std::unique_ptr<Rig>> rigs;
  std::unique_ptr<Rig>& made = rigs[size];
  if (!made) made = std::make_unique<Rig>(size);
  return *made;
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
// the bands with their lines, then the quality's second measurement of the width from the
// green channel (the program's own code: it has no plain counterpart). The width's arithmetic
// and marks (a few thousand cells) are left out.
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
    const std::optional<FittedLine> upperLine = FitLine(upper.xs, upper.ys);
    const std::optional<FittedLine> lowerLine = FitLine(lower.xs, lower.ys);
    state.Data_Marks.zero();
    // The quality's second measurement is the program's own code on both sides.
    if (upperLine && lowerLine)
      benchmark::DoNotOptimize(measureEdges({green.data(), PlaneSize, W, H}, *upperLine, *lowerLine));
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
void add(const std::string& name, Body body, PictureSize size = {Side, Side}) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [body, size](benchmark::State& s) {
                                 Rig& r = rig(size);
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
  // The whole chain as clicked (each step shows its stage) and as a batch run does it, on
  // each size.
  for (const PictureSize size : CameraSizes) {
    const std::string chain = "chain_" + size.name();
    for (const bool batch : {false, true})
      for (const int threads : {1, 2})
        add(chain + (batch ? "/batch" : "/window") + "/threads:" + std::to_string(threads),
            [batch, threads](Rig& r) { r.runChain(batch, threads); }, size);
    add(chain + "/plain", [](Rig& r) {
      static std::map<const Rig*, PlainChain> plains;
      const bool fresh = !plains.contains(&r);
      PlainChain& plain = plains[&r];
      if (fresh) plain.requireSameResult(r);
      plain.run(r);
    }, size);
  }

  // The loops between the planes and the picture, on the chain's own planes and pixels.
  struct Loop {
    const char* name;
    void (*plain)(Rig&, Scratch&);
    void (*fast)(Rig&, Scratch&);
  };
  static const Loop loops[] = {
      {"threshold_window",
       [](Rig& r, Scratch& s) {
         reference::thresholdWindow(r.state.Data_LPF2.data(), Side, Side, 42.0f, s.plane.data());
       },
       [](Rig& r, Scratch& s) {
         thresholdWindow(r.state.Data_LPF2.data(), Side, Side, 42.0f, s.plane.data());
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

// What a pass reads and writes, and the additions of a convolution, on the rig's picture.
struct Traffic {
  double read = 0;
  double written = 0;
  double adds = 0;
};

Traffic trafficOf(const std::string& path, const Rig& r) {
  const double cells = double(r.W) * r.H;               // the picture's pixels and cells
  const double window = double(r.W - 8) * (r.H - 8);  // the cells a filter writes
  constexpr double floatBytes = sizeof(float);
  const Measurement& m = r.pipeline.lastMeasurement();
  const double bandCells = double(m.upperCount) + double(m.lowerCount);
  if (path.find('/') == std::string::npos) return {};  // a step: its passes count
  const std::string leaf = path.substr(path.rfind('/') + 1);
  // The file's bytes come from the system's cache into the file buffer, then its rows into
  // the picture (and for the first step their green bytes into the green plane).
  if (leaf == "load")  // the first step's takes the green bytes too
    return {2 * r.fileBytes, 2 * r.fileBytes + (path.starts_with("low_pass_1") ? cells : 0)};
  if (leaf == "zero") return {0, (cells - window) * floatBytes};
  if (leaf == "convolve")
    return {path.starts_with("low_pass_1") ? cells : cells * floatBytes, window * floatBytes,
            81 * window};
  if (leaf == "gradient" || leaf == "rescale" || leaf == "threshold")
    return {window * floatBytes, window * floatBytes};
  if (leaf == "scan") return {window * floatBytes, 0};
  if (leaf == "rescale_render") return {window * floatBytes, window * floatBytes + 3 * cells};
  if (leaf == "fills") return {3 * bandCells, 3 * bandCells};
  if (leaf == "read_back") return {3 * cells, bandCells * floatBytes};
  if (leaf == "bands") return {cells * floatBytes, 0};
  if (leaf == "marks") return {0, cells};
  if (leaf == "render") return {cells * floatBytes, 3 * cells};
  if (leaf == "paint_marks") return {cells, 0};
  return {};
}

constexpr int ProfileRuns = 21;

struct ChainProfile {
  bench::PassProfile passes;
  bench::MachineFloor floor;
  std::vector<double> chainSeconds;  // every run's, the shortest first

  double floorSeconds(const Traffic& t) const {
    if (t.adds > 0) return t.adds / floor.addsPerSecond;
    return floor.memorySeconds(t.read, t.written);
  }
};

void profileChain(Rig& r, bool batch, bool seen, int threads, ChainProfile& profile) {
  profile.floor = bench::measureMachineFloor(threads);
  setPassRecorder(&profile.passes);
  profile.chainSeconds = bench::sortedSeconds(ProfileRuns, [&](int) {
    r.runChain(batch, threads, seen);
    profile.passes.endRun();
  });
  setPassRecorder(nullptr);
}

void printProfile(const Rig& r, const char* title, const ChainProfile (&byThreads)[2]) {
  std::printf("\n%s: median of %d runs; ms, floor ms and x floor on 1 and on 2 threads\n", title,
              ProfileRuns);
  std::printf("%-34s %8s | %8s %8s %6s | %8s %8s %6s\n", "pass", "MB", "1: ms", "floor", "x",
              "2: ms", "floor", "x");
  const auto row = [&](const std::string& name, const std::string& path, double ownMs[2]) {
    const Traffic t = trafficOf(path, r);
    std::printf("%-34s %8.2f |", name.c_str(), (t.read + t.written) / 1e6);
    for (int i = 0; i < 2; ++i) {
      const double floorMs = byThreads[i].floorSeconds(t) * 1e3;
      if (floorMs > 0)
        std::printf(" %8.3f %8.3f %6.2f |", ownMs[i], floorMs, ownMs[i] / floorMs);
      else
        std::printf(" %8.3f %8s %6s |", ownMs[i], "", "");
    }
    std::printf("%s\n", t.adds > 0 ? " additions" : "");
  };
  const std::vector<std::string>& paths = byThreads[0].passes.paths();
  for (const std::string& step : paths) {
    if (step.find('/') != std::string::npos) continue;
    double stepMs[2], restMs[2];
    for (int i = 0; i < 2; ++i)
      restMs[i] = stepMs[i] = byThreads[i].passes.medianSeconds(step, ProfileRuns) * 1e3;
    row(step, step, stepMs);
    for (const std::string& path : paths) {
      if (!path.starts_with(step + "/")) continue;
      const int depth = int(std::count(path.begin(), path.end(), '/'));
      double ms[2];
      for (int i = 0; i < 2; ++i) {
        ms[i] = byThreads[i].passes.medianSeconds(path, ProfileRuns) * 1e3;
        if (depth == 1) restMs[i] -= ms[i];
      }
      row(std::string(2 * depth, ' ') + path.substr(path.rfind('/') + 1), path, ms);
    }
    row("  (rest of the step)", step + "/rest", restMs);
  }
  double chainMs[2] = {bench::median(byThreads[0].chainSeconds) * 1e3,
                       bench::median(byThreads[1].chainSeconds) * 1e3};
  row("whole chain", "chain", chainMs);
}

void runProfile(PictureSize size) {
  Rig& r = rig(size);
  ChainProfile window[2], batch[2], commandLine[2];
  for (int i = 0; i < 2; ++i) {
    profileChain(r, false, true, i + 1, window[i]);
    profileChain(r, true, true, i + 1, batch[i]);
    profileChain(r, true, false, i + 1, commandLine[i]);
  }
  setFilterThreads(1);

  std::printf("\nThe passes on a %s picture, filters on %s.\n", size.name().c_str(),
              filterIsaName(filterIsa()));
  std::printf("Machine, measured in this run (GB/s of a plane-sized stream, still in the cache"
              " / from memory; the floors take the second):\n");
  for (int i = 0; i < 2; ++i) {
    const bench::MachineFloor& f = batch[i].floor;
    std::printf("  %d thread%s: read %.1f / %.1f, write %.1f / %.1f, float additions %.1f G/s\n",
                i + 1, i == 0 ? " " : "s", f.cached.read / 1e9, f.fromMemory.read / 1e9,
                f.cached.write / 1e9, f.fromMemory.write / 1e9, f.addsPerSecond / 1e9);
  }
  printProfile(r, "The chain as clicked (each step shows its stage)", window);
  printProfile(r, "The chain as a batch run does it", batch);
  printProfile(r, "The chain as the command line's batch run does it (no view picture)",
               commandLine);
}

// The goals on every size: the plain chain, the batch chain on one and two threads and the
// chain as clicked on one and two threads, interleaved round by round, each as often.
void runGoals() {
  constexpr int Rounds = 11;
  std::printf("\nGoals, filters on %s: median of %d interleaved rounds, the range in brackets\n",
              filterIsaName(filterIsa()), Rounds);
  for (const PictureSize size : CameraSizes) {
    Rig& r = rig(size);
    PlainChain plain;
    plain.requireSameResult(r);
    bench::Interleaved chains;
    const int plainRun = chains.add("plain", [&] {
      setFilterThreads(1);
      plain.run(r);
    });
    int batchRun[2], clickedRun[2], cliRun[2];
    for (int i = 0; i < 2; ++i) {
      batchRun[i] = chains.add("batch", [&r, i] { r.runChain(true, i + 1); });
      clickedRun[i] = chains.add("clicked", [&r, i] { r.runChain(false, i + 1); });
      cliRun[i] = chains.add("command line", [&r, i] { r.runChain(true, i + 1, false); });
    }
    chains.run(Rounds);
    const auto ms = [&](int variant) { return chains.seconds(variant).median * 1e3; };
    std::printf("%s: plain %.1f ms, batch %.2f / %.2f ms, as clicked %.2f / %.2f ms, the"
                " command line's batch %.2f / %.2f ms on 1 / 2 threads\n",
                size.name().c_str(), ms(plainRun), ms(batchRun[0]), ms(batchRun[1]),
                ms(clickedRun[0]), ms(clickedRun[1]), ms(cliRun[0]), ms(cliRun[1]));
    bench::printGoal("plain chain against the batch chain, 1 thread",
                     chains.ratio(plainRun, batchRun[0]), 25, true);
    bench::printGoal("batch chain, 2 threads against 1", chains.ratio(batchRun[0], batchRun[1]),
                     1.6, true);
    bench::printGoal("as clicked against the batch chain, 1 thread",
                     chains.ratio(clickedRun[0], batchRun[0]), 1.2, false);
    bench::printGoal("as clicked against the batch chain, 2 threads",
                     chains.ratio(clickedRun[1], batchRun[1]), 1.2, false);
    bench::printGoal("plain chain against the command line's batch, 1 thread",
                     chains.ratio(plainRun, cliRun[0]), 25, true);
    bench::printGoal("the command line's batch, 2 threads against 1",
                     chains.ratio(cliRun[0], cliRun[1]), 1.6, true);
  }
}

}  // namespace
}  // namespace merovac

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  merovac::PictureSize profiled{1600, 1200};
  bool profileOnly = false;
  bool goalsOnly = false;
  bool benchmarksOnly = false;  // no profile, no goals: what CI runs to see the programs work
  for (auto arg = args.begin() + 1; arg != args.end();) {
    const std::string text = *arg;
    if (text == "--profile") {
      profileOnly = true;
    } else if (text == "--goals") {
      goalsOnly = true;
    } else if (text == "--benchmarks-only") {
      benchmarksOnly = true;
    } else if (text.starts_with("--size=") &&
               std::sscanf(text.c_str(), "--size=%dx%d", &profiled.W, &profiled.H) == 2) {
    } else {
      ++arg;
      continue;
    }
    arg = args.erase(arg);
  }
  if (!profileOnly && !goalsOnly) {
    merovac::registerAll();
    if (const int failed = merovac::bench::runWithRatios(int(args.size()), args.data()))
      return failed;
  }
  if (benchmarksOnly) return 0;
  if (!goalsOnly) merovac::runProfile(profiled);
  if (!profileOnly) merovac::runGoals();
  return 0;
}
