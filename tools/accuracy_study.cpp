// The accuracy study's fibres and their measurement through the whole chain.

#include "tools/accuracy_study.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>

#include "advice/advice.hpp"
#include "chain/headless_front_end.hpp"
#include "chain/pipeline.hpp"
#include "picture_files/bmp_writer.hpp"
#include "kernels/filters.hpp"
#include "platform/safe_write.hpp"

namespace merovac::study {

namespace fs = std::filesystem;
using samples::FibreLayout;

// Draws run from one generator in a fixed order: size, width, angle, blur, noise, offset,
// contrast, dark level, seed. Adding, dropping or moving a draw changes every later value for the
// same seed. A count of zero gives an empty list.
std::vector<FibreLayout> chooseFibres(std::uint64_t seed, int count) {
  struct Size {
    int width, height;
  };
  static constexpr Size sizes[] = {{800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}};
  samples::NoiseSource random(seed);
  const auto uniform = [&](double low, double high) { return low + (high - low) * random.next(); };

  std::vector<FibreLayout> fibres;
  for (int i = 0; i < count; ++i) {
    FibreLayout f;
    // Truncation turns the draw into an index: 0.7 * 4 = 2.8 picks entry 2. This needs next() to
    // stay below 1, as a 1 would index past the table.
    const Size size = sizes[int(random.next() * std::size(sizes))];
    f.width = size.width;
    f.height = size.height;
    // Even on a log scale: the ratio 30 is raised to the draw, so 0 gives 10 px, 0.5 gives about
    // 54.8 px and 1 would give 300 px.
    f.fibreWidth = MinFibreWidth * std::pow(MaxFibreWidth / MinFibreWidth, random.next());
    f.angleDegrees = uniform(-MaxAngleDeg, MaxAngleDeg);
    f.edgeBlur = uniform(0.0, MaxEdgeBlur);
    f.noise = uniform(0.0, MaxNoise);
    f.noiseShape = samples::NoiseShape::Gaussian;
    // The chain looks for one edge in each half of the middle column, so the fibre crosses
    // the picture's middle row there.
    f.axisX = f.width / 2;
    // A tilted band cuts a column over more rows than its width: 100 px at 30 degrees has a half
    // height of 50 / 0.866 = 57.7 rows. Scaling the offset by this, at most 0.8 of it, keeps the
    // middle row inside the fibre, here at least 11.5 rows from either edge.
    const double halfHeightOnColumn =
        f.fibreWidth / 2 / std::cos(f.angleDegrees * std::numbers::pi / 180);
    f.axisY = f.height / 2 + uniform(-MaxAxisOffset, MaxAxisOffset) * halfHeightOnColumn;
    const int contrast = int(uniform(MinContrast, MaxContrast));
    // The upper bound shrinks with the contrast so that the bright level stays below 235: contrast
    // 179 leaves 20 to 55 for dark, contrast 40 leaves 20 to 194.
    const int dark = int(uniform(20, 235 - contrast));
    const int bright = dark + contrast;
    // Goes by the index, not by a draw, so both polarities are equally frequent, give or take one
    // fibre.
    const bool brightFibre = i % 2 == 0;
    f.backgroundGreen = brightFibre ? dark : bright;
    f.fibreGreen = brightFibre ? bright : dark;
    // Below 2^53 a double holds whole numbers exactly, so the scaled draw converts to an integer
    // without rounding up.
    f.seed = std::uint64_t(random.next() * 0x1.0p53);
    fibres.push_back(f);
  }
  return fibres;
}

// The names stand in the order of the enumerators, which index the table directly. A new category
// needs its name at the same position and a higher CategoryCount; with too few names the last
// entries would be null. writeTrialTable puts the names into the CSV unquoted, so they must not
// contain commas.
const char* categoryName(Category category) {
  static constexpr const char* names[CategoryCount] = {
      "plain",          "parallel neighbour", "rim inside the edges", "halo outside the edges",
      "uneven light",   "dust and scratches", "crossing fibre",       "slight bend",
      "texture inside", "steep tilt",         "JPEG blocking",        "colour (green weakest)",
      "low contrast",   "very thin",          "very wide",            "off the centre",
      "blurred picture", "sheath and core",   "medulla",              "touching neighbour",
      "charging bands (SEM)", "round fibre as a lens", "motion blur",  "shot noise in low light",
      "defocus with ringing"};
  return names[int(category)];
}

const char* drawingName(Drawing drawing) {
  switch (drawing) {
    case Drawing::Tuned: return "tuned";
    case Drawing::Other: return "other";
    case Drawing::Independent: return "independent";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new drawing has no name here.
  return "";
}

// The result is laid out in blocks of perCategory fibres in enumerator order, plain ones first, so
// fibre i of category c sits at c * perCategory + i. Only Drawing::Other changes the layouts:
// Independent gets the same ones as Tuned, and its different pictures have to come from the Drawer
// given to measureFibres.
FieldFibres chooseFieldFibres(std::uint64_t seed, int perCategory, Drawing drawing) {
  const bool other = drawing == Drawing::Other;
  FieldFibres field;
  field.fibres = chooseFibres(seed, perCategory);
  field.categories.assign(field.fibres.size(), Category::Plain);
  struct Size {
    int width, height;
  };
  static constexpr Size sizes[] = {{800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}};
  // A stream apart from the one chooseFibres started from the same seed; otherwise the first
  // trouble fibres would reuse the draws behind the plain ones. The categories share this stream
  // and take different numbers of draws, so a draw added to one case shifts all fibres after it,
  // but not the plain ones.
  samples::NoiseSource random(seed ^ 0xA5A5A5A5ull);
  const auto uniform = [&](double low, double high) { return low + (high - low) * random.next(); };
  const auto eitherSign = [&] { return random.next() < 0.5 ? -1.0 : 1.0; };
  for (int c = 1; c < CategoryCount; ++c) {
    const Category category = Category(c);
    for (int i = 0; i < perCategory; ++i) {
      FibreLayout f;
      // Wide picks only from the last two sizes. A 400 px fibre tilted by 20 degrees covers about
      // 426 rows, which leaves room in 960 rows but little in 600.
      const Size size = category == Category::Wide ? sizes[2 + int(random.next() * 2)]
                                                   : sizes[int(random.next() * std::size(sizes))];
      f.width = size.width;
      f.height = size.height;
      // The usual width is even on a log scale from 20 to 200 px; a draw of 0.5 gives about 63 px.
      f.fibreWidth = category == Category::Thin   ? uniform(8, 14)
                     : category == Category::Wide ? uniform(250, 400)
                                                  : 20.0 * std::pow(10.0, random.next());
      f.angleDegrees = category == Category::SteepTilt ? eitherSign() * uniform(25, 35) : uniform(-20, 20);
      f.edgeBlur = uniform(0.0, 3.0);
      f.noise = uniform(0.0, 10.0);
      f.noiseShape = samples::NoiseShape::Gaussian;
      // Counted in half heights on the middle column, so beyond 1 the fibre no longer covers the
      // middle row. At 100 px, no tilt and offset 3, the axis lies 150 rows from the middle and
      // the nearer edge 100 rows. The other categories stay within half a half height.
      const double offset = category == Category::OffCentre ? eitherSign() * uniform(0.8, 3.0) : uniform(-0.5, 0.5);
      f.axisX = f.width / 2;
      f.axisY = f.height / 2 + offset * f.fibreWidth / 2 / std::cos(f.angleDegrees * std::numbers::pi / 180);
      const int contrast = category == Category::LowContrast ? int(uniform(20, 40))
                           : category == Category::Colour    ? int(uniform(40, 80))
                           : category == Category::ShotNoise ? int(uniform(20, 60))
                                                             : int(uniform(50, 180));
      // Low light: the whole picture dim.
      const int dark = category == Category::ShotNoise ? int(uniform(3, 15)) : int(uniform(30, 225 - contrast));
      const bool brightFibre = i % 2 == 0;
      f.backgroundGreen = brightFibre ? dark : dark + contrast;
      f.fibreGreen = brightFibre ? dark + contrast : dark;
      // The direction in which the fibre differs from its background: 1 when brighter, -1 when
      // darker.
      const double sign = brightFibre ? 1.0 : -1.0;
      samples::Trouble& t = f.trouble;
      switch (category) {
        case Category::Neighbour:
          t.neighbourWidth = f.fibreWidth * (other ? uniform(0.4, 2.0) : uniform(0.6, 1.4));
          t.neighbourGap = other ? uniform(2, 40) : uniform(3, 30);
          t.neighbourSide = int(eitherSign());
          break;
        case Category::Rim:
          t.rimWidth = other ? uniform(1.5, 6) : uniform(2, 5);
          t.rimLevel = eitherSign() * (other ? uniform(0.2, 1.0) : uniform(0.3, 0.8)) * contrast;
          break;
        case Category::Halo:
          t.haloWidth = other ? uniform(2, 10) : uniform(3, 8);
          // Opposite in sign to the fibre's own contrast: with contrast 100 and a share of 0.3, a
          // bright fibre gets -30 and a dark one 30.
          t.haloLevel = -sign * (other ? uniform(0.1, 0.6) : uniform(0.2, 0.5)) * contrast;
          break;
        case Category::Illumination:
          t.rampShare = uniform(0, 0.4);
          t.rampAngleDegrees = uniform(0, 360);
          t.vignetteShare = uniform(0, 0.4);
          break;
        case Category::Dust:
          t.specks = int(uniform(5, 30));
          t.scratches = int(uniform(0, 10));
          break;
        case Category::Crossing:
          t.crossingWidth = f.fibreWidth * uniform(0.5, 1.5);
          t.crossingAngleDegrees = eitherSign() * uniform(20, 90);
          t.crossingAlong = uniform(-f.width / 3.0, f.width / 3.0);
          break;
        case Category::Bend:
          t.bendPx = eitherSign() * uniform(2, 12);
          break;
        case Category::Texture: {
          // One texture per fibre, each equally likely: 0 for streaks, 1 for scales, 2 for
          // blotches.
          const int kind = int(random.next() * 3);
          if (kind == 0) {
            t.streakLevel = uniform(0.1, 0.3) * contrast;
            t.streakPeriod = uniform(6, 20);
          } else if (kind == 1) {
            t.scaleLevel = uniform(0.1, 0.4) * contrast;
            t.scalePeriod = uniform(10, 40);
          } else {
            t.blotchLevel = uniform(0.1, 0.3) * contrast;
          }
          break;
        }
        case Category::Jpeg:
          // Truncation makes this 60 to 90; the bound 91 itself is not reached.
          t.jpegQuality = int(uniform(60, 91));
          break;
        case Category::Colour:
          t.colourLift = int(uniform(40, 100));
          break;
        case Category::PictureBlur:
          t.pictureBlur = uniform(0.4, 4.0);
          break;
        case Category::TwoLayers:
          // The core is a third to five sixths of the fibre. The true width stays fibreWidth, the
          // outer one, because measureFibres takes its error against that.
          t.coreWidth = f.fibreWidth / uniform(1.2, 3.0);
          t.sheathShare = uniform(0.2, 0.8);
          break;
        case Category::Medulla:
          t.medullaWidth = uniform(0.2, 0.6) * f.fibreWidth;
          t.medullaLevel = eitherSign() * (other ? uniform(0.1, 0.8) : uniform(0.2, 0.6)) * contrast;
          // About half of the medullas get a break of 0, the others one of 20 to 80 px.
          t.medullaBreakPx = random.next() < 0.5 ? 0.0 : uniform(20, 80);
          break;
        case Category::Touching:
          t.neighbourWidth = f.fibreWidth * (other ? uniform(0.3, 2.0) : uniform(0.5, 1.5));
          t.neighbourGap = uniform(0, 1);
          t.neighbourSide = int(eitherSign());
          f.edgeBlur = uniform(1.0, 3.0);  // blurred together
          break;
        case Category::Charging:
          // Bright whichever the fibre's level.
          t.chargingLevel = (other ? uniform(0.2, 1.2) : uniform(0.3, 1.0)) * contrast;
          t.chargingDepth = other ? uniform(2, 8) : uniform(1.5, 5);
          t.chargingBump = other;
          t.scanLineNoise = other ? uniform(1, 8) : uniform(1, 6);
          break;
        case Category::Lens:
          t.lensBorder = (other ? uniform(0.1, 0.8) : uniform(0.2, 0.6)) * contrast;
          t.lensBorderPx = uniform(1.5, 5);
          t.lensPower = other ? 1.0 : 1.5;
          t.lensLine = (other ? uniform(0.1, 1.0) : uniform(0.2, 0.8)) * contrast;
          t.lensLineWidth = uniform(0.05, 0.2) * f.fibreWidth + 2;
          break;
        case Category::Motion: {
          // The direction changes every two fibres and the polarity every fibre, so four in a row
          // cover each pairing: bright and dark at 0 degrees, then bright and dark at 90. With
          // fewer than four per category some pairings are absent.
          const double across = i % 4 < 2 ? 0.0 : 90.0;  // along and across in turn
          if (other) {
            t.kernelLinePx = uniform(2, 14);
            t.kernelLineAngleDegrees = across + uniform(-10, 10);
          } else {
            t.motionPx = uniform(2, 12);
            t.motionAngleDegrees = across;
          }
          break;
        }
        case Category::ShotNoise:
          // Replaces the noise of 0 to 10 drawn above, which would be large against levels as low
          // as 3.
          f.noise = uniform(0.5, 3.0);
          t.shotGain = uniform(0.5, 3.0);
          break;
        case Category::Defocus:
          if (other) {
            t.kernelDiscPx = uniform(1, 6);
            t.kernelRim = uniform(0.5, 2.0);
            t.kernelDip = uniform(0.1, 0.3);
          } else {
            t.defocusPx = uniform(1, 6);
            t.defocusRinging = uniform(0.05, 0.25);
          }
          break;
        default:
          break;
      }
      // Runs after the switch because it reworks what the cases have set. Plain fibres never pass
      // here and keep their Gaussian noise and edge blur in every drawing.
      if (other) {
        // Triangular noise of the same sigma (its peak is sqrt(6) sigma); sharp edges that the
        // optics blur, unless a point spread of its own does.
        f.noiseShape = samples::NoiseShape::Triangular;
        f.noise *= std::sqrt(6.0);
        // Three outcomes: PictureBlur keeps both its blurs, Defocus loses only the edge blur
        // because its disc does the blurring, and the rest trade the edge blur for one over the
        // whole picture. The tests need a field that no case has set to be exactly 0.
        if (t.pictureBlur == 0.0) {
          f.edgeBlur = 0.0;
          if (t.kernelDiscPx == 0.0) t.pictureBlur = uniform(0.6, 2.0);
        }
        // Widens the texture ranges, streaks for instance from 0.1..0.3 to 0.13..0.39 of the
        // contrast. Levels of 0 stay 0, so no texture appears in other categories.
        t.streakLevel *= 1.3;
        t.scaleLevel *= 1.3;
        t.blotchLevel *= 1.3;
      }
      f.seed = std::uint64_t(random.next() * 0x1.0p53);
      field.fibres.push_back(f);
      field.categories.push_back(category);
    }
  }
  return field;
}

// Workers claim fibre indices from a shared counter. The result table has its full size before
// they start and each index goes to one worker, so they write their rows without a lock. With no
// threads or no fibres nothing is measured and the trials keep their defaults.
Trials measureFibres(const std::vector<FibreLayout>& fibres, const std::vector<Parameters>& sets,
                     int threads, const fs::path& workFolder, const Drawer& draw, bool seekAdvice) {
  Trials trials(fibres.size(), std::vector<Trial>(sets.size()));
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;

  // The pictures are measured side by side, so each filter keeps to its own thread.
  const int filterThreadsBefore = filterThreads();
  setFilterThreads(1);
  const auto work = [&] {
    // Each worker has its own front end, pipeline and advice finder, since the loop below changes
    // their settings and reads their state between runs.
    HeadlessFrontEnd ui;
    Pipeline pipeline(ui);
    ui.attach(pipeline);
    ui.folder = workFolder.string();
    AdviceFinder adviceFinder;
    try {
      // The atomic increment hands out each index once. The counter may run past the size, as
      // every worker takes one index too many before it stops.
      for (std::size_t i; (i = next++) < fibres.size();) {
        const FibreLayout& fibre = fibres[i];
        // The index keeps the files of workers sharing the folder apart.
        const std::string name = "fibre-" + std::to_string(i) + ".bmp";
        const fs::path file = workFolder / name;
        // An empty Drawer tests false and falls back to drawFibre. A given one is called from
        // several workers at once, so it must allow that. The temporary pixel vector lives until
        // the write returns.
        writeBmp24File(file.string(), fibre.width, fibre.height, (draw ? draw(i) : samples::drawFibre(fibre)).data());
        ui.setSelectedFiles({name});
        for (std::size_t p = 0; p < sets.size(); ++p) {
          ui.lpf1 = sets[p].lpf1;
          ui.lpf2 = sets[p].lpf2;
          ui.prah = sets[p].prah;
          pipeline.batch();
          Trial& trial = trials[i][p];
          // Failure shows in the pipeline's state after the batch, so it is read before the next
          // set runs. A failed trial keeps its default measurement and an error of 0, hence
          // measured must be checked before either is used.
          trial.measured = !pipeline.state().StepFailed;
          if (trial.measured) {
            trial.measurement = pipeline.lastMeasurement();
            trial.error = std::abs(double(trial.measurement.width) - fibre.fibreWidth);
          }
          // Advice is sought only on request, and then for a refused picture or one whose verdict
          // is not Ok.
          if (!seekAdvice || (trial.measured && verdictOf(trial.measurement) == Verdict::Ok)) continue;
          // For a refused picture the measurement passed here is still the default one.
          trial.advice = adviceFinder.find(ui.folder, name, sets[p].lpf1, sets[p].lpf2, sets[p].prah,
                                          ownOuterWidth(trial.measurement));
          if (trial.advice) trial.adviceError = std::abs(double(trial.advice->widthPx) - fibre.fibreWidth);
        }
        // Removed only after the last set, because each batch and the advice finder work from the
        // file by its name.
        fs::remove(file);
      }
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is kept for the
      // calling thread. Only the first is kept; setting the counter to the end lets the other
      // workers finish their current fibre and then stop.
      const std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
      next = fibres.size();
    }
  };
  {
    // The destructors of the jthreads join at the end of this block, so the filter setting, the
    // failure and the trials are touched again only once the workers are done.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  }
  setFilterThreads(filterThreadsBefore);
  if (failure) std::rethrow_exception(failure);
  return trials;
}

// The threshold changes slowest, so set t * (number of AdviceLpf1 values) + l holds threshold t
// with LPF1 l, and the user's threshold fills the last block. If it equals a candidate, say 60,
// its sets appear twice, which keeps the positions fixed.
std::vector<Parameters> adviceGrid(double lpf2, int prah) {
  std::vector<int> thresholds(std::begin(AdviceCandidateThresholds), std::end(AdviceCandidateThresholds));
  thresholds.push_back(prah);
  std::vector<Parameters> grid;
  for (const int threshold : thresholds)
    for (const double lpf1 : AdviceLpf1) grid.push_back({lpf1, lpf2, threshold});
  return grid;
}

// Needs at least one set, a row of trials for each fibre, and an empty run.adviceFibres: indices
// are appended, and old ones would break the pairing with adviceTrials.
void measureAdvice(StudyRun& run, const std::vector<Parameters>& sets, int threads,
                   const fs::path& workFolder, const Drawer& draw) {
  std::vector<FibreLayout> needing;
  for (std::size_t i = 0; i < run.fibres.size(); ++i) {
    const bool needs = std::any_of(run.trials[i].begin(), run.trials[i].end(), [](const Trial& t) {
      return !t.measured || verdictOf(t.measurement) != Verdict::Ok;
    });
    if (!needs) continue;
    run.adviceFibres.push_back(i);
    needing.push_back(run.fibres[i]);
  }
  // measureFibres counts within the shortened list, while `draw` expects the index in the run. If
  // fibres 1 and 3 need advice, adviceFibres is {1, 3} and picture 1 of this pass is drawn as
  // fibre 3.
  const Drawer drawNeeding = [&](std::size_t k) {
    const std::size_t i = run.adviceFibres[k];
    return draw ? draw(i) : samples::drawFibre(run.fibres[i]);
  };
  run.adviceTrials = measureFibres(needing, adviceGrid(sets[0].lpf2, sets[0].prah), threads, workFolder, drawNeeding);
}

// Header and rows are built separately, so a column added to one needs its counterpart at the same
// place in the other. Cells without a value stay empty rather than 0, which keeps them apart from
// real zeros.
void writeTrialTable(const fs::path& csvPath, const std::vector<Parameters>& sets,
                     const StudyRun& run) {
  std::ostringstream csv;
  csv.precision(10);
  csv << "fibre,category,width,height,true_width_px,angle_deg_drawn,edge_blur_px,noise_sigma,"
         "background_green,fibre_green,rim_width,rim_level,halo_width,halo_level,picture_blur,"
         "streak_level,scale_level,blotch_level,lpf1,lpf2,prah,measured,width_px,error_px,upper_count,lower_"
         "count,edge_found_groups";
  // Stands in for a measurement where there is none: it supplies the figure names for the header,
  // and for refused trials the same run of columns with empty cells. This relies on the figure
  // functions listing the same figures for whatever measurement they get.
  const Measurement none;
  for (const QualityFigure& figure : qualityFigures(none.quality)) csv << ',' << figure.name;
  for (const TrustFigure& figure : trustFigures(none)) csv << ',' << figure.name;
  csv << ",quality,suspect_reason";
  for (const TrustFigure& figure : profileFigures(none)) csv << ',' << figure.name;
  for (const TrustFigure& figure : shapeFigures(none)) csv << ',' << figure.name;
  csv << ",core_width,sheath_share,medulla_width,medulla_level,charging_level,lens_border,motion_px,"
         "shot_gain,defocus_px,advice,advice_width_px,advice_error_px,edge_drift_px,advice_uncertainty_px\n";
  for (std::size_t i = 0; i < run.fibres.size(); ++i) {
    const FibreLayout& f = run.fibres[i];
    for (std::size_t p = 0; p < sets.size(); ++p) {
      const Trial& t = run.trials[i][p];
      csv << i << ',' << categoryName(run.categories[i]) << ',' << f.width << ',' << f.height << ','
          << f.fibreWidth << ',' << f.angleDegrees << ',' << f.edgeBlur << ',' << f.noise << ','
          << f.backgroundGreen << ',' << f.fibreGreen << ',' << f.trouble.rimWidth << ','
          << f.trouble.rimLevel << ',' << f.trouble.haloWidth << ',' << f.trouble.haloLevel << ','
          << f.trouble.pictureBlur << ',' << f.trouble.streakLevel << ',' << f.trouble.scaleLevel << ','
          << f.trouble.blotchLevel << ',' << sets[p].lpf1 << ','
          << sets[p].lpf2 << ',' << sets[p].prah << ',' << (t.measured ? 1 : 0);
      const Measurement& m = t.measured ? t.measurement : none;
      // Five cells either way: width, error, both counts and the found groups.
      if (t.measured)
        csv << ',' << m.width << ',' << t.error << ',' << m.upperCount << ',' << m.lowerCount << ','
            << m.edges.foundGroups;
      else
        csv << ",,,,,";
      for (const QualityFigure& figure : qualityFigures(m.quality)) {
        csv << ',';
        if (t.measured) csv << figure.value;
      }
      for (const TrustFigure& figure : trustFigures(m)) {
        csv << ',';
        if (t.measured && figure.value) csv << *figure.value;
      }
      if (t.measured) {
        // Only the first reason goes into the table; a measurement without reasons leaves the cell
        // empty.
        const std::vector<SuspectReason> reasons = suspectReasons(m);
        csv << ',' << verdictName(verdictOf(m)) << ','
            << (reasons.empty() ? "" : reasonName(reasons.front()));
      } else {
        csv << ",,";
      }
      const auto writeFigures = [&](const auto& figures) {
        for (const TrustFigure& figure : figures) {
          csv << ',';
          if (t.measured && figure.value) csv << *figure.value;
        }
      };
      writeFigures(profileFigures(m));
      writeFigures(shapeFigures(m));
      const samples::Trouble& trouble = f.trouble;
      // The tuned drawing sets motionPx and defocusPx, the other one kernelLinePx and
      // kernelDiscPx. A fibre has at most one of each pair, so the sum is simply the one in use.
      csv << ',' << trouble.coreWidth << ',' << trouble.sheathShare << ',' << trouble.medullaWidth << ','
          << trouble.medullaLevel << ',' << trouble.chargingLevel << ',' << trouble.lensBorder << ','
          << trouble.motionPx + trouble.kernelLinePx << ',' << trouble.shotGain << ','
          << trouble.defocusPx + trouble.kernelDiscPx << ',';
      if (t.advice) csv << adviceText(*t.advice) << ',' << t.advice->widthPx << ',' << t.adviceError;
      else csv << ",,";
      csv << ',';
      // The drift has a condition of its own, as a trial can have a width without measured edges.
      if (t.measured && m.edges.measured) csv << m.edges.widthDriftPx;
      csv << ',';
      if (t.advice) csv << t.advice->uncertaintyPx;
      csv << '\n';
    }
  }
  // The table is gathered in memory and written in one go, so an exception while building it
  // leaves the file at csvPath untouched.
  writeFileText(csvPath.string(), csv.str());
}

}  // namespace merovac::study
