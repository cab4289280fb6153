#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fibres/fibre_mask.hpp"
#include "report/csv_table.hpp"
#include "settings/number_text.hpp"
#include "report/file_report.hpp"

namespace merovac::cli {

// A mistake in the command line; its text is the message for stderr (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

extern const char usageLine[];
// The full text of --help.
extern const char helpText[];

enum class LogMode { Batch, Full };

// The command line as given; nothing is read from files yet.
struct Options {
  std::optional<double> lpf1;
  std::optional<double> lpf2;
  std::optional<int> prah;
  std::optional<std::string> settingsFile;
  std::optional<std::string> decimalPoint;
  LogMode log = LogMode::Batch;
  std::optional<std::string> csv;  // a file, or "-" for stdout
  bool noHeader = false;           // the table without its header line
  // A table of an earlier run: its pictures measured or refused are kept, not measured again.
  std::optional<std::string> skipDone;
  // The joined table of the tables given as inputs (a file, or "-" for stdout); nothing is
  // measured.
  std::optional<std::string> join;
  CsvStyle csvStyle;
  // Lists of further inputs, read in this order, one name a line (NUL-separated with
  // `nullSeparated`); "-" for standard input, at most once.
  std::vector<std::string> filesFrom;
  bool nullSeparated = false;
  std::optional<double> scale;     // micrometres per pixel (its width), > 0
  std::optional<double> scaleY;    // a pixel's height where --scale gives it apart, > 0
  int bits = 0;                    // the bits of 16-bit samples, 8..16; 0: each file's own
  int bin = 1;                     // 1 (none), 2, 3 or 4
  std::optional<std::string> overlayFolder;
  std::optional<std::string> roiFolder;
  std::optional<std::string> report;  // an HTML file, or "-" for stdout
  std::optional<std::string> xlsx;    // an Excel workbook, or "-" for stdout
  bool summary = false;
  std::optional<int> jobs;  // 1..maxJobs
  bool quiet = false;
  // --fibres all: every fibre of each picture instead of the chain's one; which fibres
  // (--polarity) and the table of their segments (--segments FILE).
  bool allFibres = false;
  Polarity polarity = Polarity::Auto;
  std::optional<std::string> segments;
  bool help = false;
  bool version = false;
  // Picture files and folders, in the order given.
  std::vector<std::string> inputs;
};

inline constexpr int maxJobs = 256;
inline constexpr int maxBin = 4;

// What one job takes at most: its pipeline's planes and a picture of the chain's largest
// size with its file's bytes and its views.
inline constexpr std::uint64_t bytesPerJob = std::uint64_t(100) << 20;
// What one job takes of a limited address space (ulimit -v): its memory, its threads' stacks
// and what the allocator reserves for them (measured: two jobs need about 250 MB, three
// about 350 MB, and more jobs do not always fit in the sum).
inline constexpr std::uint64_t addressSpacePerJob = std::uint64_t(200) << 20;

// The jobs of a run without --jobs: one per processor, but no more than the available
// memory and the room in a limited address space hold (at least one; all processors when
// neither is known). With --bin K a job's frames are up to K * K times larger, and so is
// what it takes.
int defaultJobs(int processors, std::optional<std::uint64_t> availableBytes,
                std::optional<std::uint64_t> addressSpaceBytes = std::nullopt, int bin = 1);

// Parses the arguments after the program name. Options take their value as the next
// argument or after "=" (--prah=40); "--" ends the options. A filter parameter is a
// number with a point or the locale's decimal separator, 0.01..999; the threshold an
// integer 0..255. Without --help or --version at least one input is needed. Throws
// UsageError.
Options parseOptions(const std::vector<std::string>& args, const NumberSeparators& locale);

// The parameters of a run: the defaults, overridden by the settings file, overridden by
// the options. Values from the settings file are held to the same limits as the options.
// `settingsScale`, when given, gets the settings file's meritko_um_px (none without one, or
// with --scale, which takes its place).
Parameters resolveParameters(const Options& options, const NumberSeparators& locale,
                             std::optional<double>* settingsScale = nullptr);

// The option of the one output (--csv, --report or --xlsx) given as "-", which goes to
// standard output in place of the log; nullptr when the log goes there.
const char* standardOutputOption(const Options& options);

// The separator of the log's numbers: --decimal-point's, else the locale's.
std::string decimalSeparator(const Options& options, const NumberSeparators& locale);

}  // namespace merovac::cli
