// Writes the bundled sample pictures and their table of true widths:
//   make-samples [FOLDER]   (default: samples)

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "picture_files/bmp_writer.hpp"
#include "picture_files/png_writer.hpp"
#include "tools/fibre_picture.hpp"

namespace {

using merovac::samples::FibreLayout;

struct Sample {
  const char* file;
  // What the default chain makes of it: measured, suspect (measured, but the width is not
  // to be trusted), refused (its size) or failed (not BMP).
  const char* expected;
  FibreLayout layout;
};

// The fibre runs through the middle of each picture; darker fibres on bright backgrounds
// alternate with bright fibres on dark ones.
const Sample samples[] = {
    {"fibre_0deg_w120.bmp", "measured",
     {.width = 640, .height = 480, .angleDegrees = 0, .fibreWidth = 120, .axisX = 320,
      .axisY = 236, .edgeBlur = 4, .backgroundGreen = 40, .fibreGreen = 200, .noise = 6, .seed = 1}},
    {"fibre_3deg_w80.bmp", "measured",
     {.width = 640, .height = 480, .angleDegrees = 3, .fibreWidth = 80, .axisX = 320,
      .axisY = 243, .edgeBlur = 5, .backgroundGreen = 210, .fibreGreen = 60, .noise = 6, .seed = 2}},
    {"fibre_minus8deg_w160.bmp", "measured",
     {.width = 640, .height = 480, .angleDegrees = -8, .fibreWidth = 160, .axisX = 320,
      .axisY = 240, .edgeBlur = 4, .backgroundGreen = 30, .fibreGreen = 180, .noise = 5, .seed = 3}},
    {"fibre_15deg_w40.bmp", "measured",
     {.width = 480, .height = 360, .angleDegrees = 15, .fibreWidth = 40, .axisX = 240,
      .axisY = 180, .edgeBlur = 3, .backgroundGreen = 200, .fibreGreen = 50, .noise = 5, .seed = 4}},
    {"fibre_large_w200.bmp", "measured",
     {.width = 1600, .height = 1200, .angleDegrees = 5, .fibreWidth = 200, .axisX = 800,
      .axisY = 604, .edgeBlur = 6, .backgroundGreen = 50, .fibreGreen = 190, .noise = 6, .seed = 5}},
    {"fibre_smallest_w44.bmp", "measured",
     {.width = 100, .height = 100, .angleDegrees = -3, .fibreWidth = 44, .axisX = 50,
      .axisY = 50, .edgeBlur = 3, .backgroundGreen = 60, .fibreGreen = 210, .noise = 4, .seed = 6}},
    // So noisy that the first filter leaves specks on the middle column: the lines found
    // cross at a wide angle and the width is far off.
    {"fibre_noisy_w40.bmp", "suspect",
     {.width = 800, .height = 600, .angleDegrees = -12, .fibreWidth = 40, .axisX = 400,
      .axisY = 310, .edgeBlur = 3, .backgroundGreen = 116, .fibreGreen = 208, .noise = 13,
      .seed = 44, .noiseShape = merovac::samples::NoiseShape::Gaussian}},
    {"too_small_80x60.bmp", "refused",
     {.width = 80, .height = 60, .angleDegrees = 0, .fibreWidth = 24, .axisX = 40,
      .axisY = 30, .edgeBlur = 3, .backgroundGreen = 40, .fibreGreen = 200, .noise = 4, .seed = 7}},
    {"fibre_png.png", "failed",
     {.width = 320, .height = 240, .angleDegrees = 2, .fibreWidth = 60, .axisX = 160,
      .axisY = 120, .edgeBlur = 4, .backgroundGreen = 40, .fibreGreen = 200, .noise = 0, .seed = 8}},
};

bool isPng(const std::filesystem::path& file) { return file.extension() == ".png"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: make-samples [FOLDER]\n");
    return 2;
  }
  const std::filesystem::path folder = argc == 2 ? argv[1] : "samples";
  try {
    std::filesystem::create_directories(folder);
    std::ofstream table(folder / "widths.csv", std::ios::binary | std::ios::trunc);
    table << "file,width_px,angle_deg,expected\n";
    for (const Sample& sample : samples) {
      const FibreLayout& layout = sample.layout;
      const auto bgr = merovac::samples::drawFibre(layout);
      const std::string path = (folder / sample.file).string();
      if (isPng(sample.file))
        merovac::writePng24File(path, layout.width, layout.height, bgr.data());
      else
        merovac::writeBmp24File(path, layout.width, layout.height, bgr.data());
      table << sample.file << ',' << layout.fibreWidth << ',' << layout.angleDegrees << ','
            << sample.expected << '\n';
    }
    if (!table.flush()) throw std::runtime_error("cannot write widths.csv");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
