// Measures seeded synthetic fibres of known width and writes docs/accuracy.md with its plot:
//   accuracy-study [--count N] [--fresh-count N] [--seed S] [--fresh-seed S] [--threads N]
//                  [--sets LPF1/LPF2/PRAH,...] [--trials PREFIX] [--tuning-only]
//                  [--kinds NAME,...] [--no-advice-grid] [FOLDER]
//                  (default: docs)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/temporary_name.hpp"
#include "tools/accuracy_study.hpp"
#include "tools/independent_fibre.hpp"

namespace {

namespace fs = std::filesystem;
using namespace merovac::study;
using merovac::Parameters;

const char usage[] =
    "usage: accuracy-study [--count N] [--fresh-count N] [--seed S] [--fresh-seed S]\n"
    "                      [--threads N] [--sets LPF1/LPF2/PRAH,...] [--trials PREFIX]\n"
    "                      [--tuning-only] [--kinds NAME,...] [--no-advice-grid] [FOLDER]\n";

struct Options {
  int count = 150;      // per category
  int freshCount = 100;
  std::uint64_t seed = 2026;
  std::uint64_t freshSeed = 52021;
  int threads = 6;
  // The first low-pass filter's series at the default LPF2 and threshold, then each of those
  // changed on its own.
  std::vector<Parameters> sets{{1, 1, 42}, {4, 1, 42}};
  // Every run's trials as PREFIX-SEED-DRAWING.csv, when given.
  std::string trials;
  // Only the tuning seed's runs, for choosing thresholds: no fresh set is drawn, no page written.
  bool tuningOnly = false;
  // For iterating on a few kinds: only the fibres of these kinds ("touching neighbour", ...),
  // and no measurement on the advice's grid.
  std::vector<std::string> kinds;
  bool adviceGrid = true;
  fs::path folder = "docs";
};

// std::stoll stops at the first character it cannot use, so the count of used characters is
// compared with the length: "12x" gives 12 with 2 of 3 characters used and is refused. Text that
// doesn't start with a number makes stoll itself throw, which main catches the same way.
long long number(const std::string& text, long long low, long long high) {
  std::size_t used = 0;
  const long long value = std::stoll(text, &used);
  if (used != text.size() || value < low || value > high)
    throw std::invalid_argument("out of range: " + text);
  return value;
}

// The range test is written as a negated "inside" so that NaN, which std::stod accepts as text,
// fails it too; `value < low || value > high` would let NaN through.
double parameter(const std::string& text, double low, double high) {
  std::size_t used = 0;
  const double value = std::stod(text, &used);
  if (used != text.size() || !(value >= low && value <= high))
    throw std::invalid_argument("not a parameter value: " + text);
  return value;
}

// "LPF1/LPF2/PRAH,..."
std::vector<Parameters> parameterSets(const std::string& text) {
  std::vector<Parameters> sets;
  std::istringstream items(text);
  // An empty text yields no item and reaches the check after the loop. A trailing comma adds no
  // item, while two commas in a row give an empty one, which is refused for its missing slashes.
  for (std::string item; std::getline(items, item, ',');) {
    const std::size_t first = item.find('/');
    // With no slash at all, `first` is npos and `first + 1` wraps to 0, so this search fails again
    // and the one check below covers both missing slashes. For "4/1/42" the slashes are at 1 and
    // 3, which cuts out "4", "1" and "42". A third slash stays in the last part, where number()
    // refuses it.
    const std::size_t second = item.find('/', first + 1);
    if (second == std::string::npos) throw std::invalid_argument("not LPF1/LPF2/PRAH: " + item);
    sets.push_back({parameter(item.substr(0, first), 0.01, 999),
                    parameter(item.substr(first + 1, second - first - 1), 0.01, 999),
                    int(number(item.substr(second + 1), 0, 255))});
  }
  if (sets.empty()) throw std::invalid_argument("no parameter sets");
  return sets;
}

// "NAME,..." of categoryName's names.
std::vector<std::string> kindNames(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    bool known = false;
    for (int c = 0; c < CategoryCount; ++c) known = known || item == categoryName(Category(c));
    if (!known) throw std::invalid_argument("no kind " + item);
    names.push_back(item);
  }
  return names;
}

bool kept(const Options& o, Category category) {
  return o.kinds.empty() ||
         std::find(o.kinds.begin(), o.kinds.end(), categoryName(category)) != o.kinds.end();
}

Options parse(int argc, char** argv) {
  Options o;
  bool folderGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (++i >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[i];
    };
    if (arg == "--count")
      o.count = int(number(value(), 1, 100000));
    else if (arg == "--fresh-count")
      o.freshCount = int(number(value(), 1, 100000));
    else if (arg == "--seed")
      o.seed = std::uint64_t(number(value(), 0, 1LL << 62));
    else if (arg == "--fresh-seed")
      o.freshSeed = std::uint64_t(number(value(), 0, 1LL << 62));
    else if (arg == "--threads")
      o.threads = int(number(value(), 1, 256));
    else if (arg == "--sets")
      o.sets = parameterSets(value());
    else if (arg == "--trials")
      o.trials = value();
    else if (arg == "--tuning-only")
      o.tuningOnly = true;
    else if (arg == "--kinds")
      o.kinds = kindNames(value());
    else if (arg == "--no-advice-grid")
      o.adviceGrid = false;
    else if (!arg.starts_with("--") && !folderGiven) {
      o.folder = arg;
      folderGiven = true;
    } else
      throw std::invalid_argument("unknown argument " + arg);
  }
  if (o.seed == o.freshSeed) throw std::invalid_argument("the fresh set needs a seed of its own");
  return o;
}

std::string commandLine(int argc, char** argv) {
  std::string line = "accuracy-study";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  return line;
}

// `tuning`: also measured on the advice's grid, to choose its thresholds.
StudyRun run(std::uint64_t seed, int count, const Options& o, const fs::path& workFolder, Drawing drawing,
             bool tuning) {
  StudyRun study;
  study.seed = seed;
  study.drawing = drawing;
  std::vector<IndependentPicture> pictures;
  Drawer draw;
  if (drawing == Drawing::Independent) {
    pictures = chooseIndependentPictures(seed, count);
    std::erase_if(pictures, [&](const IndependentPicture& picture) { return !kept(o, picture.category); });
    for (const IndependentPicture& picture : pictures) {
      study.fibres.push_back(picture.summary);
      study.categories.push_back(picture.category);
    }
    draw = [&](std::size_t i) { return drawIndependentPicture(pictures[i]); };
  } else {
    const FieldFibres field = chooseFieldFibres(seed, count, drawing);
    for (std::size_t i = 0; i < field.fibres.size(); ++i) {
      if (!kept(o, field.categories[i])) continue;
      study.fibres.push_back(field.fibres[i]);
      study.categories.push_back(field.categories[i]);
    }
  }
  study.trials = measureFibres(study.fibres, o.sets, o.threads, workFolder, draw, true);
  if (tuning && o.adviceGrid) measureAdvice(study, o.sets, o.threads, workFolder, draw);
  if (!o.trials.empty())
    writeTrialTable(o.trials + "-" + std::to_string(seed) + "-" + drawingName(drawing) + ".csv", o.sets, study);
  return study;
}

// A folder this run makes itself under a name no one can foresee: the pictures it writes and
// removes there are never another run's or another user's files.
fs::path newWorkFolder() {
  for (;;) {
    const fs::path folder =
        fs::temp_directory_path() / merovac::temporaryNameFor("merovac-accuracy-study");
    // create_directory returns false when the folder already exists, and then another name is
    // asked for. Other failures throw, so an unwritable temporary folder ends the loop instead of
    // repeating it.
    if (fs::create_directory(folder)) return folder;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "accuracy-study: %s\n%s", e.what(), usage);
    return 2;
  }
  fs::path workFolder;  // set once this run has made it
  try {
    workFolder = newWorkFolder();
    fs::create_directories(options.folder);
    std::vector<StudyRun> tuning, fresh;
    for (const Drawing drawing : {Drawing::Tuned, Drawing::Other})
      tuning.push_back(run(options.seed, options.count, options, workFolder, drawing, true));
    if (!options.tuningOnly) {
      for (const Drawing drawing : {Drawing::Tuned, Drawing::Other, Drawing::Independent})
        fresh.push_back(run(options.freshSeed, options.freshCount, options, workFolder, drawing, false));
      writeReport(options.folder, options.sets, tuning, fresh, commandLine(argc, argv));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "accuracy-study: %s\n", e.what());
    std::error_code ignored;
    if (!workFolder.empty()) fs::remove_all(workFolder, ignored);
    return 1;
  }
  fs::remove_all(workFolder);
  return 0;
}
