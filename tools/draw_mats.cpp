// Writes drawn mats of fibres of many kinds, for comparing what two builds of `--fibres all`
// make of them (scripts/fibres_identical.sh):
//   draw-mats FOLDER

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_files/bmp_writer.hpp"
#include "tools/fibre_mat.hpp"

namespace {

using namespace merovac::samples;

// Widths and angles are drawn evenly from a range: "sparse", with 8 and 20, gives widths from 8 up
// to 28 px, and "aligned", with 20, gives angles from 30 up to 50 degrees.
struct MatKind {
  const char* name;
  int fibres;
  double minWidth, widthRange;
  double angleRange;  // 180: any direction
  // Above 20 this also fixes the reach at 300 px either way, so that a strongly bent fibre is a
  // short arc; otherwise the reach is W + H.
  double bendPx;
  MatLook look;
};

// The names become file names, so two kinds must not share one. The designated fields have to stay
// in MatLook's declaration order.
const MatKind kinds[] = {
    {"sparse", 10, 8, 20, 180, 0, {.width = 800, .height = 600, .blur = 1.0, .noise = 4.0}},
    {"bright", 15, 6, 14, 180, 0, {.width = 640, .height = 480, .background = 50, .fibre = 210, .blur = 1.5, .noise = 5.0}},
    {"aligned", 40, 10, 10, 20, 0, {.width = 1000, .height = 700, .blur = 1.0, .noise = 3.0}},
    {"bent", 20, 10, 15, 180, 40, {.width = 900, .height = 900, .blur = 2.0, .noise = 6.0}},
    {"dense", 150, 6, 10, 180, 0, {.width = 1200, .height = 900, .blur = 1.0, .noise = 4.0}},
    {"uneven", 30, 10, 20, 180, 10, {.width = 1024, .height = 768, .rampShare = 0.3, .blur = 2.0, .noise = 10.0}},
    {"charging", 25, 14, 16, 180, 0,
     {.width = 800, .height = 800, .chargingWidth = 2.0, .chargingLevel = 50.0, .blur = 1.0, .noise = 4.0}},
    {"jpeg", 20, 10, 10, 180, 5, {.width = 700, .height = 500, .blur = 1.0, .noise = 3.0, .jpegQuality = 70}},
    {"odd_size", 12, 5, 25, 180, 0, {.width = 333, .height = 257, .blur = 0.5, .noise = 2.0}},
    {"large", 50, 10, 20, 180, 0, {.width = 1600, .height = 1200, .blur = 1.0, .noise = 4.0}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw-mats FOLDER\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const MatKind& kind : kinds)
      for (std::uint64_t seed : {11u, 12u}) {
        // The fibre count is part of the seed: "sparse" at seed 11 uses 11010. Kinds with equal
        // counts, such as "bent" and "jpeg", therefore draw the same random numbers and differ
        // only in how they scale them.
        NoiseSource random(seed * 1000 + std::uint64_t(kind.fibres));
        const int W = kind.look.width, H = kind.look.height;
        std::vector<MatFibre> fibres;
        for (int k = 0; k < kind.fibres; ++k)
          fibres.push_back(straightFibre(W * random.next(), H * random.next(), 30.0 + kind.angleRange * random.next(),
                                         kind.minWidth + kind.widthRange * random.next(), kind.bendPx > 20 ? 300.0 : double(W + H),
                                         kind.bendPx));
        // The table is const, so the seed goes into a copy; drawMat uses it for the noise, apart
        // from the placing above.
        MatLook look = kind.look;
        look.seed = seed;
        const std::string name = std::string(kind.name) + "_" + std::to_string(seed) + ".bmp";
        merovac::writeBmp24File((folder / name).string(), W, H, drawMat(fibres, look).data());
      }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "draw-mats: %s\n", e.what());
    // Pictures written before the failure stay in the folder.
    return 1;
  }
  return 0;
}
