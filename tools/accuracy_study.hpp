#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "chain/measurement.hpp"
#include "report/file_report.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac::study {

// The ranges the study's fibres are drawn from.
inline constexpr double MinFibreWidth = 10.0;
inline constexpr double MaxFibreWidth = 300.0;
inline constexpr double MaxAngleDeg = 30.0;
inline constexpr double MaxEdgeBlur = 4.0;
inline constexpr double MaxNoise = 15.0;
// Grey levels between fibre and background.
inline constexpr int MinContrast = 40;
inline constexpr int MaxContrast = 180;
// How far the fibre's axis may pass the picture's centre on the middle column, in half widths.
inline constexpr double MaxAxisOffset = 0.8;

// `count` fibres of known width, the same for the same seed on every machine: widths spread
// evenly on a log scale, angles, blur and Gaussian noise evenly over their ranges, bright and
// dark fibres alternately, pictures 800 x 600 to 1600 x 1200.
std::vector<samples::FibreLayout> chooseFibres(std::uint64_t seed, int count);

// The kinds of picture: today's plain drawing, and one kind for each trouble field pictures
// have.
enum class Category {
  Plain,
  Neighbour,
  Rim,
  Halo,
  Illumination,
  Dust,
  Crossing,
  Bend,
  Texture,
  SteepTilt,
  Jpeg,
  Colour,
  LowContrast,
  Thin,
  Wide,
  OffCentre,
  PictureBlur,
};
inline constexpr int CategoryCount = 17;
// Its name for the tables: "plain", "parallel neighbour", ...
const char* categoryName(Category category);

// How the field pictures are drawn: the drawing the thresholds were chosen on, or another one
// to test them on data made differently: triangular noise instead of Gaussian, sharp edges
// blurred by the optics (a Gaussian of sigma 0.6..2 over the whole picture, rims and halos
// included), wider ranges of rims, halos, neighbours and texture.
enum class Drawing { Tuned, Other };
// "tuned" or "other", for file names.
const char* drawingName(Drawing drawing);

// `perCategory` fibres of every category (the plain ones as chooseFibres draws them), the same
// for the same seed on every machine, with each one's category.
struct FieldFibres {
  std::vector<samples::FibreLayout> fibres;
  std::vector<Category> categories;
};
FieldFibres chooseFieldFibres(std::uint64_t seed, int perCategory, Drawing drawing = Drawing::Tuned);

// One fibre measured with one parameter set.
struct Trial {
  bool measured = false;  // the chain wrote a width
  Measurement measurement;
  double error = 0.0;  // |measured width - true width|, when measured
};

// trials[fibre][set]: every fibre drawn once, written as a BMP file into `workFolder`
// (removed again) and measured by the whole chain with each parameter set, on `threads`
// threads.
using Trials = std::vector<std::vector<Trial>>;
Trials measureFibres(const std::vector<samples::FibreLayout>& fibres,
                     const std::vector<Parameters>& sets, int threads,
                     const std::filesystem::path& workFolder);

struct StudyRun {
  std::uint64_t seed = 0;
  std::vector<samples::FibreLayout> fibres;
  std::vector<Category> categories;  // one per fibre
  Drawing drawing = Drawing::Tuned;
  Trials trials;
};

// One row per fibre and parameter: the fibre's description, the outcome and the figures.
void writeTrialTable(const std::filesystem::path& csvPath, const std::vector<Parameters>& sets,
                     const StudyRun& run);

// `folder`/accuracy.md with its plot `folder`/accuracy.svg: the tuning seed's errors and
// measured shares (its first run), and the verdict's hits on every tuning and fresh run.
void writeReport(const std::filesystem::path& folder, const std::vector<Parameters>& sets,
                 const std::vector<StudyRun>& tuning, const std::vector<StudyRun>& fresh,
                 const std::string& commandLine);

}  // namespace merovac::study
