// The window's batch run ("Analyzuj vybrané soubory", one thread, its log, stage display,
// progress and results as the user sees them; the window offscreen) against the command line's
// --jobs 1 over the same folder of 200 fibre pictures (640 x 480 unless --size=WxH), in
// pictures per second. First each as a Google Benchmark (items_per_second), then the goal: the
// two interleaved round by round, the window's rate over the command line's, with a spin loop
// of fixed work timed in the same rounds as the control for the machine's load. With --goals
// only the goal runs; with --benchmarks-only only the benchmarks.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench/goal_main.hpp"
#include "bench/interleaved.hpp"
#include "cli/cli_run.hpp"
#include "main_unit/file_list_box.hpp"
#include "main_unit/main_unit.hpp"
#include "picture_files/bmp_writer.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

constexpr int Pictures = 200;
int width = 640;
int height = 480;

// A folder of fibre pictures at different angles and widths, and beside it the folder the
// window runs in (its settings file lies in the current folder); both removed at the end.
struct Folders {
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               ("merovac-window-bench-" + std::to_string(::getpid()));
  std::filesystem::path pictures = root / "pictures";
  Folders() {
    std::filesystem::create_directories(pictures);
    for (int i = 0; i < Pictures; ++i) {
      const samples::FibreLayout layout{.width = width, .height = height,
                                        .angleDegrees = (i % 17) - 8.0,
                                        .fibreWidth = height * (0.1 + 0.002 * i),
                                        .axisX = width / 2.0, .axisY = height / 2.0 + (i % 5),
                                        .edgeBlur = 4, .noise = 6, .seed = std::uint64_t(i + 1)};
      writeBmp24File((pictures / ("fibre_" + std::to_string(100 + i) + ".bmp")).string(), width,
                     height, samples::drawFibre(layout).data());
    }
  }
  ~Folders() { std::filesystem::remove_all(root); }
};

Folders& folders() {
  static Folders made;
  return made;
}

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

// The whole folder through the command line, one job; false when it failed.
bool commandLineRun() {
  NullBuffer sink;
  std::ostream out(&sink);
  return cli::runCli({"--jobs", "1", folders().pictures.string()}, NumberSeparators{}, out, out) == 0;
}

// The window with the folder chosen and every picture selected, as a user leaves it before
// pressing the batch button; closed before the application ends.
std::unique_ptr<TMerovac> openWindow;

TMerovac& window() {
  if (!openWindow) {
    openWindow = std::make_unique<TMerovac>(TMerovac::ErrorReport::RecordOnly);
    openWindow->show();
    const std::string pictures = folders().pictures.string();
    openWindow->SelectDirectoryDialog1 = [pictures] { return pictures; };
    openWindow->Btn_DirSelect->click();
    openWindow->FileListBox1->selectAll();
  }
  return *openWindow;
}

// One press of the batch button; false when a picture was not measured.
bool windowRun() {
  TMerovac& w = window();
  w.Btn_Davka->click();
  return w.results().rows().size() == std::size_t(Pictures) && w.reportedErrors().empty();
}

// Fixed work on one core, no memory: what the machine's load does to a single thread.
void spin() {
  volatile std::uint64_t x = 1;
  for (int i = 0; i < 50'000'000; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
}

void registerAll() {
  const auto add = [](const char* name, bool (*run)()) {
    benchmark::RegisterBenchmark(name,
                                 [run](benchmark::State& state) {
                                   for (auto _ : state)
                                     if (!run()) state.SkipWithError("a picture was not measured");
                                   state.SetItemsProcessed(state.iterations() * Pictures);
                                 })
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  };
  add("folder/window_batch", windowRun);
  add("folder/cli_jobs:1", commandLineRun);
}

void runGoals() {
  constexpr int Rounds = 7;
  bench::Interleaved runs;
  const int control = runs.add("spin loop", spin);
  const int cli = runs.add("command line --jobs 1", [] { commandLineRun(); });
  const int win = runs.add("window's batch", [] { windowRun(); });
  runs.run(Rounds);
  const auto perSecond = [](const bench::Spread& seconds) {
    return bench::Spread{Pictures / seconds.median, Pictures / seconds.high, Pictures / seconds.low};
  };
  const bench::Spread cliRate = perSecond(runs.seconds(cli));
  const bench::Spread windowRate = perSecond(runs.seconds(win));
  const bench::Spread spinSeconds = runs.seconds(control);
  std::printf("\nFolder of %d pictures of %d x %d: median of %d interleaved rounds, the range in"
              " brackets\n",
              Pictures, width, height, Rounds);
  std::printf("  spin loop (control): %.3f s (%.3f-%.3f)\n", spinSeconds.median, spinSeconds.low,
              spinSeconds.high);
  std::printf("  command line --jobs 1: %.1f pictures/s (%.1f-%.1f)\n", cliRate.median, cliRate.low,
              cliRate.high);
  std::printf("  window's batch: %.1f pictures/s (%.1f-%.1f)\n", windowRate.median, windowRate.low,
              windowRate.high);
  // The window's rate over the command line's: the command line's time over the window's.
  bench::printGoal("window's batch against the command line's --jobs 1", runs.ratio(cli, win), 0.8, true);
}

}  // namespace
}  // namespace merovac

int main(int argc, char** argv) {
  // The offscreen platform unless one is chosen: the window is measured without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // --size=WxH is this program's; the rest go to Qt and Google Benchmark.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) != 0) {
      argv[kept++] = argv[i];
    } else if (std::sscanf(argv[i] + 7, "%dx%d", &merovac::width, &merovac::height) != 2) {
      std::fprintf(stderr, "--size=WxH, such as --size=1600x1200\n");
      return 1;
    }
  }
  argc = kept;
  QApplication application(argc, argv);
  // The pictures written and the window opened before anything is timed.
  merovac::folders();
  QDir::setCurrent(QString::fromStdString(merovac::folders().root.string()));
  merovac::window();
  const int status = merovac::bench::runBenchmarksAndGoals(argc, argv, merovac::registerAll, merovac::runGoals);
  merovac::openWindow.reset();
  return status;
}
