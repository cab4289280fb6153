#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "chain/headless_front_end.hpp"
#include "chain/pipeline.hpp"
#include "formats/bmp_writer.hpp"
#include "kernels/filters.hpp"
#include "platform/error.hpp"
#include "platform/temporary_name.hpp"
#include "platform/utf8_path.hpp"
#include "quality/verdict.hpp"

namespace merovac::test {

// Windows allows no '"' and no line break in a file name.
#ifdef _WIN32
inline constexpr bool namesMayHoldQuotesAndLineBreaks = false;
#else
inline constexpr bool namesMayHoldQuotesAndLineBreaks = true;
#endif

inline std::uint32_t bitsOf(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The message of the Error that `action` raises, or "<no error>".
template <typename Action>
std::string errorOf(Action&& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

// Every instruction set this processor has, on one thread and on three (ranges of uneven
// length; pictures too small to be worth a split stay on one).
struct Path {
  FilterIsa isa;
  int threads;
};

inline std::vector<Path> allPaths() {
  std::vector<Path> paths;
  for (FilterIsa isa : availableIsas())
    for (int threads : {1, 3}) paths.push_back({isa, threads});
  return paths;
}

inline std::string nameOf(const Path& path) {
  return std::string(filterIsaName(path.isa)) + " on " + std::to_string(path.threads) + " threads";
}

// Runs `check` once per path with that path forced; restores the defaults afterwards.
template <typename Check>
void onEveryPath(Check check) {
  const FilterIsa isa = filterIsa();
  for (const Path& path : allPaths()) {
    SCOPED_TRACE(nameOf(path));
    setFilterIsa(path.isa);
    setFilterThreads(path.threads);
    check();
  }
  setFilterIsa(isa);
  setFilterThreads(0);
}

// A file's bytes; empty when it cannot be read.
inline std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

inline void putFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// A picture in the picture buffer's layout, drawn by a function of (x, y) giving B, G, R.
struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;

  TestPicture(int w, int h) : width(w), height(h), bgr(std::size_t(w) * h * 3, 0) {}
  std::uint8_t* pixel(int x, int y) { return bgr.data() + (std::size_t(y) * width + x) * 3; }
  void setGreen(int x, int y, std::uint8_t g) { pixel(x, y)[1] = g; }
  void fill(const std::function<void(int x, int y, std::uint8_t* bgr)>& draw) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) draw(x, y, pixel(x, y));
  }
};

// A fresh folder of its own under the temp dir, removed whole at the end of the test. Unique
// names keep parallel runs, other users and earlier runs' leftovers from meeting.
class TempDir {
 public:
  TempDir() {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = temp / temporaryNameFor("merovac-test");
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder in " + temp.string());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // `name` may hold "/": the path is spelt with the system's separator, as the program joins.
  std::string file(const std::string& name) const {
    return utf8FromPath((path_ / pathFromUtf8(name)).make_preferred());
  }
  std::string writeBmp(const std::string& name, const TestPicture& p) const {
    writeBmp24File(file(name), p.width, p.height, p.bgr.data());
    return file(name);
  }

 private:
  std::filesystem::path path_;
};

// A pipeline behind a headless front end whose list shows the temp folder.
struct HeadlessRig {
  HeadlessFrontEnd ui;
  Pipeline pipeline{ui};
  explicit HeadlessRig(const std::string& folder) {
    ui.folder = folder;
    ui.attach(pipeline);
  }
  void selectOnly(const std::vector<std::string>& names) { ui.setSelectedFiles(names); }
  // The five steps one after the other on the file `name` of the folder.
  void runChain(const std::string& name) {
    selectOnly({name});
    pipeline.runChain();
  }
};

// A pipeline whose state the test sets directly, with no folder behind its file list.
class PipelineTest : public ::testing::Test {
 protected:
  HeadlessRig rig{"."};
  PipelineState& state = rig.pipeline.state();
};

// Random values 0..255 in the cells a filter step writes, x and y in 4..W-5 / 4..H-5.
inline void fillWindowAtRandom(TStagePlane& plane, int W, int H, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  for (int x = 4; x <= W - 5; ++x)
    for (int y = 4; y <= H - 5; ++y) plane(x, y) = value(random);
}

// Gives `stage` a result for a picture of W x H without running the steps before it.
inline void presetStage(PipelineState& state, int stage, int W, int H,
                        const std::string& path = "in.bmp") {
  state.stagePath(stage) = path;
  state.StageSize[stage] = {W, H};
}

// A plane's cells in a plain vector, indexed as the planes are (cell (x, y) at x * 1601 + y).
using PlaneCopy = std::vector<float>;

inline bool sameBits(const PlaneCopy& expected, const TStagePlane& actual) {
  return std::memcmp(expected.data(), actual.data(), PlaneCells * sizeof(float)) == 0;
}

// Figures that give `verdict` to a measurement of its width: parallel, tight bands across the
// whole picture and an edge measurement that agrees within 0.01 px, or the same with lines
// 24.4 degrees apart.
inline void giveVerdict(Measurement& m, Verdict verdict) {
  m.quality = {.angleDeg = verdict == Verdict::Ok ? 0.1 : 24.4, .upperRmsPx = 1.0, .lowerRmsPx = 1.5,
               .countRatio = 1.0, .upperSpan = 1.0, .lowerSpan = 1.0};
  m.edges = {.measured = true, .widthPx = double(m.width) + 0.01, .widthSdPx = 0.1, .foundShare = 1.0,
             .foundGroups = 100, .plateauMin = 1.0, .edgeRisePx = 2.0,
             .alongFibre = {{10.0f, m.width}, {20.0f, m.width + 0.1f}}};
}

}  // namespace merovac::test
