#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measurement/measurement.hpp"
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
  TwoLayers,
  Medulla,
  Touching,
  Charging,
  Lens,
  Motion,
  ShotNoise,
  Defocus,
};
inline constexpr int CategoryCount = 25;
// Its name for the tables: "plain", "parallel neighbour", ...
const char* categoryName(Category category);

// How the field pictures are drawn: the drawing the thresholds were chosen on, or another one
// to test them on data made differently: triangular noise instead of Gaussian, sharp edges
// blurred by the optics (a Gaussian of sigma 0.6..2 over the whole picture, rims and halos
// included), wider ranges of rims, halos, neighbours and texture.
// `Independent`: a third drawing, another person's idea of the trouble
// (tools/independent_fibre.cpp), only ever drawn on the fresh seed.
enum class Drawing { Tuned, Other, Independent };
// "tuned", "other" or "independent", for file names and tables.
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
  // What the program advises for a suspect or refused picture (AdviceFinder), when asked to,
  // and how far the advised width lies from the true width.
  std::optional<Advice> advice;
  double adviceError = 0.0;
};

// trials[fibre][set]: every fibre drawn once, written as a BMP file into `workFolder`
// (removed again) and measured by the whole chain with each parameter set, on `threads`
// threads; with `seekAdvice`, the program's advice for each set that leaves the picture
// suspect or refused. `draw` gives fibre i's picture; without it, drawFibre draws the layout.
using Trials = std::vector<std::vector<Trial>>;
using Drawer = std::function<std::vector<std::uint8_t>(std::size_t fibre)>;
Trials measureFibres(const std::vector<samples::FibreLayout>& fibres,
                     const std::vector<Parameters>& sets, int threads,
                     const std::filesystem::path& workFolder, const Drawer& draw = {},
                     bool seekAdvice = false);

// The thresholds the study tries for the advice, besides the user's, each with every LPF1 the
// advice tries.
inline constexpr int AdviceCandidateThresholds[] = {20, 30, 60, 80, 100, 120};
// The parameter sets of the advice's trials: every candidate threshold and the user's `prah`,
// in that order, each with AdviceLpf1, at `lpf2`.
std::vector<Parameters> adviceGrid(double lpf2, int prah);

struct StudyRun {
  std::uint64_t seed = 0;
  std::vector<samples::FibreLayout> fibres;
  std::vector<Category> categories;  // one per fibre
  Drawing drawing = Drawing::Tuned;
  Trials trials;
  // The fibres that some of the sets left suspect or refused, measured again with every set of
  // adviceGrid(first set's LPF2 and threshold): adviceTrials[k] belongs to fibre adviceFibres[k].
  std::vector<std::size_t> adviceFibres;
  Trials adviceTrials;
};
// Fills run.adviceFibres and run.adviceTrials (after run.trials); `draw` as for measureFibres.
void measureAdvice(StudyRun& run, const std::vector<Parameters>& sets, int threads,
                   const std::filesystem::path& workFolder, const Drawer& draw = {});

// One row per fibre and parameter: the fibre's description, the outcome and the figures.
void writeTrialTable(const std::filesystem::path& csvPath, const std::vector<Parameters>& sets,
                     const StudyRun& run);

// `folder`/accuracy.md with its plot `folder`/accuracy.svg: the tuning seed's errors and
// measured shares (its first run), and the verdict's hits on every tuning and fresh run.
void writeReport(const std::filesystem::path& folder, const std::vector<Parameters>& sets,
                 const std::vector<StudyRun>& tuning, const std::vector<StudyRun>& fresh,
                 const std::string& commandLine);

}  // namespace merovac::study
