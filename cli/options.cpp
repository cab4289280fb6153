/*
 * Turns the words of the command line into an Options record and, with a settings file, into the
 * Parameters of a measurement. parseOptions walks the words once, passing each value to a small
 * parser that returns the typed value or throws UsageError with the option and the offending text;
 * rules between options are checked after the walk, so the order of the words does not matter to
 * them. resolveParameters is called with the finished Options and puts given options over the
 * file's values and those over the defaults. defaultJobs stands apart: it derives a number of
 * parallel jobs from processors and memory. No state is kept between calls.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <array>

#include "picture_files/file_name_order.hpp"
#include "settings/ini_file.hpp"
#include "settings/settings.hpp"
#include "platform/console.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"
#include "report/xlsx_table.hpp"

namespace merovac::cli {

// The literals join into a single line, which has no line feed at its end.
const char usageLine[] =
    "usage: merovac-cli [--lpf1 C] [--lpf2 C] [--prah N] [--settings FILE] "
    "[--decimal-point CHAR] [--log batch|full] [--csv FILE|-] [--no-header] [--skip-done TABLE] "
    "[--files-from FILE|- [--null]] [--scale UM_PER_PX[,UM_Y]] [--bits N] [--bin 2|3|4] [--overlay DIR] "
    "[--roi DIR] [--report FILE|-] [--xlsx FILE|-] [--summary] [--jobs N] [--quiet] "
    "[--fibres centre|all [--polarity auto|dark|bright] [--segments FILE]] FILE|DIR...";

// The ranges, defaults and memory figures in this text are plain words, not derived from the
// constants the code uses. A change to the limits in the parse functions, to maxBin or to the
// memory counted per job has to be repeated here by hand.
const char helpText[] =
    "Usage: merovac-cli [OPTION]... FILE|DIR...\n"
    "       merovac-cli --join OUT|- [--files-from LIST] [--summary] [--xlsx FILE|-]\n"
    "                   [--report FILE|-] [--segments FILE] PART.csv...\n"
    "Measures the width of the fibre in each picture with the five steps of the program\n"
    "and prints the log of a batch run: per picture its name without the extension, then\n"
    "\"prumer vlakna: \" and the width in pixels, or the reason why it was not measured.\n"
    "A folder stands for its *.bmp, *.png, *.jpg, *.jpeg, *.tif and *.tiff files (any\n"
    "letter case, no hidden files) in the window's order, Czech alphabetical (c before\n"
    "č, h before ch); each page of a multi-page TIFF is a picture of its own, name.tif#2\n"
    "its second page (a page the file lacks: \"no page N in FILE (it has K)\"; a name\n"
    "that is a file and also a page of another file is refused: rename the file).\n"
    "BMP, TIFF, PNG and JPEG content can be measured (8 or 16 bits, grey, colour or\n"
    "palette; TIFF also 32-bit floating point), told apart by the content: the chain takes\n"
    "each pixel's green (a grey picture's grey), a 16-bit value v as the nearest integer to\n"
    "v * 255 / (2^n - 1), values above 2^n - 1 as 255, n the bits of the picture's samples:\n"
    "--bits N where given; else the bits the file states (TIFF SMaxSampleValue or\n"
    "MaxSampleValue, OME SignificantBits, PNG sBIT; not all 16, which writers store\n"
    "whatever the camera; not ImageJ's min= and max=, a display range); else the bits of\n"
    "the 99.99th percentile of its values, so that a hot pixel or a burnt-in scale bar does\n"
    "not decide it (at least 8; 12 for a 12-bit camera). A TIFF of 32-bit floating-point\n"
    "samples has its page's smallest value as 0 and its largest as 255, each value the\n"
    "nearest level between; a page holding NaN or infinite values is not measured, and the\n"
    "message says how many. On Windows the program expands the wildcards * and ? in FILE\n"
    "itself.\n"
    "\n"
    "Parameters (defaults 1, 1 and 42; a settings file replaces the defaults, an option\n"
    "replaces both):\n"
    "  --lpf1 C               parameter of low-pass filter 1, 0.01..999\n"
    "  --lpf2 C               parameter of low-pass filter 2, 0.01..999\n"
    "  --prah N               threshold, 0..255\n"
    "  --settings FILE        read LPF1_const, LPF2_const, prah and meritko_um_px (the\n"
    "                         window's scale) from section HODNOTY of a settings file\n"
    "                         such as MEMO.ini (fractions with \".\" or \",\"; a value that\n"
    "                         is not a number, or out of its option's range, is refused)\n"
    "\n"
    "Output:\n"
    "  --log batch|full       batch (default): the batch run's log; full: the lines the\n"
    "                         single steps write (header, counts, slopes, offsets, width)\n"
    "  --decimal-point CHAR   decimal separator of the log's numbers (default: the\n"
    "                         locale's, from LC_ALL, LC_NUMERIC or LANG; on Windows\n"
    "                         the regional settings)\n"
    "  --csv FILE             one row per picture: path, status (measured, refused,\n"
    "                         failed), message, width in pixels and micrometres, point\n"
    "                         counts, slopes and offsets of both lines, the quality\n"
    "                         figures angle_deg (the angle between the two lines, 0 when\n"
    "                         parallel: not the fibre's direction), upper_rms_px,\n"
    "                         lower_rms_px, the verdict\n"
    "                         quality (ok or suspect), count_ratio, upper_span,\n"
    "                         lower_span, then the independent edge measurement's\n"
    "                         figures and the width's 95 % uncertainty in pixels and\n"
    "                         micrometres, the verdict's first reason and the advice\n"
    "                         (see docs/accuracy.md), last scale_um_per_px,\n"
    "                         scale_source (option, tiff, imagej, ome, bmp, settings or\n"
    "                         none), bin, exif_orientation (the EXIF orientation 1..8\n"
    "                         by which a JPEG was turned as viewers show it, else empty),\n"
    "                         scale_y_um_per_px (a pixel's height, see --scale),\n"
    "                         orientation_deg (the fibre's direction, degrees\n"
    "                         counter-clockwise from the picture's x axis as it is seen,\n"
    "                         0 to 180), then the run's provenance: lpf1, lpf2, prah and the\n"
    "                         program's version; numbers with a point, as many digits as\n"
    "                         read back to the same value; a text cell (path, message)\n"
    "                         that begins with =, +, -, @, a tab, CR or ' gets a leading\n"
    "                         apostrophe so that a spreadsheet does not take it for a\n"
    "                         formula: to read a path back, strip one leading ' when the\n"
    "                         next character is one of = + - @ TAB CR '.\n"
    "                         FILE is replaced only once the run is complete;\n"
    "                         FILE - writes it to stdout instead of the log (as\n"
    "                         --report - and --xlsx - do; one output at most on -)\n"
    "  --csv-style STYLE      plain (default): as above, \",\" between fields, LF line\n"
    "                         ends; excel-cs, for a spreadsheet in a Czech locale: \";\"\n"
    "                         between fields, numbers with a decimal comma, CR LF line\n"
    "                         ends and a UTF-8 byte-order mark before the header\n"
    "  --csv-raw              text cells as they are, without the apostrophe (for\n"
    "                         scripts; a spreadsheet may then evaluate a name)\n"
    "  --no-header            the table without its header line (and its byte-order\n"
    "                         mark), for parts of a run that are joined later\n"
    "                         (docs/cluster.md)\n"
    "  --skip-done TABLE      keep the rows of TABLE (an earlier run's --csv, which may be\n"
    "                         this run's own) that say measured or refused, written by\n"
    "                         this version with these parameters, instead of measuring\n"
    "                         their pictures again; a failed row's picture is measured\n"
    "                         again, and a TABLE that does not exist keeps nothing. The\n"
    "                         kept pictures have no lines in the log. The --csv file is\n"
    "                         then also put in place every few seconds with the rows so\n"
    "                         far, so that a run stopped part-way, even killed, is\n"
    "                         resumed by the same command. --summary and --xlsx hold\n"
    "                         the kept rows too; not with --report. With --fibres all\n"
    "                         --summary and --xlsx need --segments: the kept pictures'\n"
    "                         segments are read back from it (the table the run resumed\n"
    "                         left, also put in place every few seconds), and a picture\n"
    "                         whose segments are not all there is measured again. A row\n"
    "                         measured the other way (--fibres) is measured again\n"
    "  --scale UM_PER_PX      size of a pixel in micrometres (above 0, at most 1000000), for\n"
    "                         the CSV, the summary and the report; --scale SX,SY gives a\n"
    "                         pixel's width and height apart, for pixels that are not\n"
    "                         square (written with points, 0.2,0.3; \"0,5\" is one size,\n"
    "                         0.5). Without it each picture has the scale its file states,\n"
    "                         if any: a TIFF's OME-XML PhysicalSizeX and PhysicalSizeY (of\n"
    "                         the series the page belongs to), its ImageJ description's\n"
    "                         unit with its X and Y resolution (for every plane of a stack),\n"
    "                         or its resolution tags (cm or inch, not 72 or 96 dpi); a\n"
    "                         BMP's pixels per metre (not 2835 or 3780). Where a pixel's\n"
    "                         width and height differ, width_um is the distance between the\n"
    "                         two fitted lines in micrometres, scale_um_per_px the width\n"
    "                         and scale_y_um_per_px the height (the CSV's column after\n"
    "                         exif_orientation). A file's scale outside --scale's limits is\n"
    "                         not taken, and a warning names the file and the field.\n"
    "                         Without either, the scale of --settings (meritko_um_px).\n"
    "                         So: --scale over the file's own, the file's over the\n"
    "                         settings file's. The summary and the report warn when the\n"
    "                         measured pictures' scales differ, and give micrometres only\n"
    "                         when they are one\n"
    "  --bits N               the bits of 16-bit pictures' samples, 8 to 16, in place of\n"
    "                         what the file states or the percentile (see above)\n"
    "  --bin K                average each K x K block of pixels (K 2, 3 or 4) before the\n"
    "                         chain, so that frames up to K * 1600 pixels can be measured:\n"
    "                         each byte the nearest integer to the block's mean, halves to\n"
    "                         even; rows and columns left over are dropped. Widths are in\n"
    "                         binned pixels, micrometres use K * the scale. Without it a\n"
    "                         frame above 1600 pixels is refused, and stderr says which\n"
    "                         --bin would fit it\n"
    "  --overlay DIR          save every measured picture with its red lines and width\n"
    "                         segment as DIR/<name>.png (DIR is created when missing;\n"
    "                         an input file is never overwritten); a suspect width's\n"
    "                         picture gets a caption strip below it that says so\n"
    "  --roi DIR              save the fitted lines and the width segment of every measured\n"
    "                         picture as ImageJ line selections in DIR/<name>.zip (the ROI\n"
    "                         Manager opens it over the original picture, the lines on\n"
    "                         the picture's edges; with --bin in the original's pixels; a\n"
    "                         page's ROIs on its own slice of the stack, named upper#2\n"
    "                         and so on)\n"
    "  --report FILE          one self-contained HTML page of the run: parameters,\n"
    "                         counts, statistics, a histogram of the widths and a table\n"
    "                         of every picture with its thumbnail and quality figures\n"
    "                         (FILE - writes it to stdout instead of the log)\n"
    "  --xlsx FILE            the table of --csv as an Excel workbook, which a\n"
    "                         spreadsheet of any locale opens right: row 1 the same\n"
    "                         column names, numbers as numbers shown with the CSV's\n"
    "                         digits, texts as they are (a stray byte in a name as\n"
    "                         U+FFFD), the verdict coloured, the header row frozen and\n"
    "                         filtered; a second sheet \"Popis\" gives each column's\n"
    "                         Czech name, unit and meaning. Made in memory: no\n"
    "                         temporary file but FILE's own, whatever TMPDIR or TEMP\n"
    "                         says (FILE - writes it to stdout instead of the log, but\n"
    "                         not to a terminal)\n"
    "  --summary              after the run, on stderr: pictures measured (of them\n"
    "                         suspect), refused and failed; mean, median, standard\n"
    "                         deviation (n - 1), minimum and maximum of all measured\n"
    "                         widths and of the ok ones\n"
    "  --jobs N               pictures measured in parallel (default: the number of\n"
    "                         processors, but no more than the available memory holds\n"
    "                         at 100 MiB per job, nor than a limited address space\n"
    "                         (ulimit -v) at 200 MiB per job); the output does not\n"
    "                         depend on N\n"
    "  --quiet                no progress bar (shown on stderr only when it is a terminal)\n"
    "  --files-from FILE      measure the files and folders listed in FILE too, one a line\n"
    "                         (a CR before the line feed is dropped, empty lines are\n"
    "                         skipped, a line holding a NUL byte is refused); - reads the\n"
    "                         list from standard input. Several lists are read one after\n"
    "                         the other. A list is UTF-8 (a byte-order mark at its start\n"
    "                         is skipped) or UTF-16 with its byte-order mark; on Windows\n"
    "                         a list that is not valid UTF-8 is refused\n"
    "  --null                 the lists' names end in a NUL byte instead (find -print0)\n"
    "\n"
    "Joining the tables of an archive measured in parts (docs/cluster.md); nothing is\n"
    "measured:\n"
    "  --join OUT             one table OUT (- for stdout) of the tables PART.csv...,\n"
    "                         which must have one header (each part its own), version\n"
    "                         and parameters (lpf1, lpf2, prah, bin). A picture in two\n"
    "                         parts is named and kept once when its rows are equal;\n"
    "                         with other rows the join is refused. With --files-from\n"
    "                         LIST the rows follow LIST's pictures (a folder and a\n"
    "                         multi-page TIFF as in a run), and a listed picture in no\n"
    "                         part, or a row of a picture not listed, is named and left\n"
    "                         out; --csv-raw for parts written with it. --summary,\n"
    "                         --xlsx and --report as for a run, from the joined table;\n"
    "                         for the report each picture is measured again as its row\n"
    "                         says, and one that can no longer be read, or gives another\n"
    "                         row now, is shown from the table with a note and without\n"
    "                         its thumbnail. Tables of --fibres all join; for --summary,\n"
    "                         --xlsx and --segments FILE (the joined segments table) the\n"
    "                         parts' --segments tables go among the PARTs too (told by\n"
    "                         their header); not with --report. Exit status: 0 joined,\n"
    "                         1 joined with pictures missing or not listed, 2 parts that\n"
    "                         disagree or cannot be read (nothing written), 3 OUT, the\n"
    "                         workbook, the segments table or the report could not be\n"
    "                         written\n"
    "Every fibre:\n"
    "  --fibres centre|all    centre (default): the chain's one fibre, across the middle\n"
    "                         column; all: every fibre of each picture instead, without\n"
    "                         the chain. A threshold of the smoothed green (Otsu's) finds\n"
    "                         the fibres, their skeleton is split at every junction into\n"
    "                         segments and each segment is measured from its edges along\n"
    "                         normals to it: its width, 95 % uncertainty, orientation and a\n"
    "                         verdict (ok or suspect with a reason). No width is given\n"
    "                         where fibres cross or touch: a segment's profiles stop short\n"
    "                         of other fibres and of the border, and none is taken within\n"
    "                         a crossing; fibres lying side by side without a gap are found\n"
    "                         as one. The log has one line per picture\n"
    "                         (segments, ok ones, their mean width); the CSV's fibre_*\n"
    "                         columns at the end of each row hold the picture's figures of\n"
    "                         the ok segments (count, mean, SD, median, 5th and 95th\n"
    "                         percentiles, plain and weighted by length, the order\n"
    "                         parameter S, 0 random to 1 aligned), the chain's columns\n"
    "                         are empty; --overlay draws every segment's edges and id,\n"
    "                         --roi saves two line selections per segment; --summary and\n"
    "                         --report give the run's figures and histograms of width and\n"
    "                         orientation, the report also each picture's with a\n"
    "                         thumbnail of its segments (green ok, orange suspect). Not a\n"
    "                         fibre's width at a junction, nor one width per fibre: a\n"
    "                         fibre crossed by others is several segments\n"
    "  --polarity auto|dark|bright\n"
    "                         the fibres darker or brighter than the background; auto\n"
    "                         (default): the side of the threshold whose distance map has\n"
    "                         the more even ridge, as a band's has, else the smaller side\n"
    "                         (fibre_polarity); on a mat of aligned fibres covering most\n"
    "                         of the picture auto can take the gaps for fibres: say which\n"
    "  --segments FILE        one row per segment (picture, id, length, centre,\n"
    "                         orientation_deg counter-clockwise from the x axis as seen,\n"
    "                         0..180, width, uncertainty, verdict, reason, the direction's\n"
    "                         unit vector with y upward); also a sheet of its own in --xlsx\n"
    "\n"
    "  -h, --help             this text\n"
    "  --version              the program's version\n"
    "\n"
    "A run whose outputs would overwrite one of its pictures, the settings file, a list\n"
    "of --files-from or one another is refused before it starts. Control characters,\n"
    "stray bytes and bidirectional controls in names are escaped on stdout (the log,\n"
    "--csv -).\n"
    "Errors of one picture (unreadable, not BMP, damaged, arithmetic) go into its block\n"
    "and to stderr; the run goes on.\n"
    "A picture that meets \"Out of memory\" is not measured and the run goes on.\n"
    "Exit status: 0 when every picture got a width (also for an empty --files-from\n"
    "list, whose table is its header alone), 1 when some did not, 2 for a usage\n"
    "error or an output refused before the run (an input, another output, read-only,\n"
    "another user's link or file in a folder that other users can change, a device\n"
    "name such as NUL), 3 when an output (table, report, workbook, overlay, ROI archive,\n"
    "stdout) could not be written; the option and the cause are named.\n";

namespace {

// The number as the text writes it, in a message.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The controls' own limits: a value their clamp would change is out of range.
void checkParameter(const std::string& what, double value, const std::string& text) {
  // Comparing with the clamped value keeps the limits in one place, clampParameter: 1000 comes
  // back as 999, differs and is refused, while 999 comes back unchanged. A NaN is refused too,
  // because it compares unequal to everything. The range in the message is literal text and must
  // follow the clamp.
  if (clampParameter(value) != value)
    throw UsageError(what + " " + text + " is out of range 0.01..999");
}

// The integer counterpart of checkParameter. `what` opens the message, so it is either the
// option's name or the settings file's path with the key, and `text` is the value as it should be
// shown to the user.
void checkThreshold(const std::string& what, int value, const std::string& text) {
  if (clampThreshold(value) != value)
    throw UsageError(what + " " + text + " is out of range 0..255");
}

// Checks only that the text is a number; the callers add their own range. The text goes into the
// message in quotes, so that an empty value or a stray space can be seen.
double parseNumber(const std::string& option, const std::string& text,
                   const NumberSeparators& locale) {
  // A point works under every locale too, so that scripts run the same everywhere.
  const std::optional<double> value = parseLocaleFloat(text, locale);
  if (!value) throw UsageError(option + ": " + quoted(text) + " is not a number");
  return *value;
}

// The original text goes along to the range check, so the message shows what the user typed and
// not the number formatted again.
double parseParameter(const std::string& option, const std::string& text,
                      const NumberSeparators& locale) {
  const double value = parseNumber(option, text, locale);
  checkParameter(option, value, text);
  return value;
}

// Tells two failures apart for the message: a text that is no integer, and an integer that is out
// of range, even one too large for int.
int parseThreshold(const std::string& option, const std::string& text) {
  // An empty result covers both a text that is not a number and a number that int cannot hold; the
  // block below finds out which it was.
  const std::optional<int> value = parseInteger(text);
  if (!value) {
    // Digits beyond int's range are an integer, just far too large.
    std::string_view digits = trimWhiteSpace(text);
    // Takes off one sign at most. "-99999999999" leaves digits alone and is reported as out of
    // range, while "+-5" still holds a sign and is reported as not an integer.
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    // The test for emptiness is needed: find_first_not_of finds nothing in an empty text either,
    // so "" or a lone "+" would otherwise be reported as out of range.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
      throw UsageError(option + " " + text + " is out of range 0..255");
    throw UsageError(option + ": " + quoted(text) + " is not an integer");
  }
  // Reached with a value that fits int, so 300 is refused here, with the same wording as the far
  // larger numbers above.
  checkThreshold(option, *value, text);
  return *value;
}

// Exactly one UTF-8 encoded character that is not a digit.
bool isSingleCharacter(const std::string& text) {
  if (text.empty()) return false;
  // Plain char may be signed; without the cast a byte such as 0xD9 could be negative and pass for
  // ASCII in the comparison with 0x80.
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells how many bytes the character takes. Bytes 0x80 to 0xC1 cannot begin a
  // character and give 0, a length no non-empty text has, so the next test refuses them. For the
  // Arabic decimal separator, bytes D9 AB, the lead 0xD9 gives 2.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // Refuses both a character cut short and more than one character: ",," has a lead byte of length
  // 1 but two bytes. It also keeps the loop below within the text.
  if (length != text.size()) return false;
  // Each further byte must have 10 as its top two bits: 0xAB & 0xC0 is 0x80 and passes, whereas an
  // ASCII letter does not.
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
  // A digit as separator would make the written numbers unreadable, and control characters below
  // 0x20, such as a tab or line feed, would break up the log's lines.
  return !(lead >= '0' && lead <= '9') && lead >= 0x20;
}

// Used for a single size and for each half of a width and height pair, so both halves obey the
// same limits.
double parseScale(const std::string& option, const std::string& text,
                  const NumberSeparators& locale) {
  const double value = parseNumber(option, text, locale);
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // as well; `value <= 0.0` would let it through.
  if (!(value > 0.0)) throw UsageError(option + " " + text + " is not above 0");
  // Has to come after the test above: with zero and negative values gone, the message can blame
  // the upper limit.
  if (!isUsableScale(value)) throw UsageError(option + " " + text + " is above 1000000");
  return value;
}

// The upper limit and its text in the message both come from maxJobs, so a change of that constant
// needs no change here. The number of pictures is not known yet; runWorkers lowers the value to it
// later.
int parseJobs(const std::string& option, const std::string& text) {
  const std::optional<int> value = parseInteger(text);
  if (!value) throw UsageError(option + ": " + quoted(text) + " is not an integer");
  if (*value < 1 || *value > maxJobs)
    throw UsageError(option + " " + text + " is out of range 1.." + std::to_string(maxJobs));
  return *value;
}

// A picture or folder as given; on Windows a wildcard pattern stands for what it matches in
// the file list's order, or for itself when nothing matches (and then fails as a file).
void addInput(std::vector<std::string>& inputs, const std::string& arg) {
  // Separators are converted before the wildcards are looked up, so the lookup and the stored path
  // work on the same spelling.
  const std::string path = withSystemSeparators(arg);
  std::optional<std::vector<std::string>> matches = wildcardMatches(path);
  // No result at all and an empty list of matches are treated alike: the argument is kept as it
  // stands, so a mistyped pattern turns up later as a file that cannot be read instead of
  // vanishing from the run.
  if (!matches || matches->empty()) {
    inputs.push_back(path);
    return;
  }
  // Sorting covers the matches of this one pattern only. The arguments keep the order in which
  // they were given: with "b*.png a.png" the sorted b files come first and a.png after them. A
  // file matched by two patterns is added twice here.
  std::sort(matches->begin(), matches->end(),
            [](const std::string& a, const std::string& b) { return fileNameLess(a, b); });
  inputs.insert(inputs.end(), matches->begin(), matches->end());
}

// The outputs that "-" can send to standard output.
std::array<std::pair<const char*, const std::optional<std::string>*>, 4> outputFiles(const Options& options) {
  // Holds pointers into `options`, which must outlive the array. The order of the entries decides
  // which option a message names first. --segments has no entry because parseOptions refuses "-"
  // for it.
  return {{{"--csv", &options.csv},
           {"--report", &options.report},
           {"--xlsx", &options.xlsx},
           {"--join", &options.join}}};
}

// The names themselves are known to polarityNamed; the list in the message is a copy that must
// follow it.
Polarity parsePolarity(const std::string& text) {
  if (const std::optional<Polarity> polarity = polarityNamed(text)) return *polarity;
  throw UsageError("--polarity: " + quoted(text) + " is not auto, dark or bright");
}

// The comparison is exact, so "Batch" or an empty value is refused and not taken for the default.
LogMode parseLogMode(const std::string& text) {
  if (text == "batch") return LogMode::Batch;
  if (text == "full") return LogMode::Full;
  throw UsageError("--log: " + quoted(text) + " is neither batch nor full");
}

// Yields the dialect alone. The raw text setting is a separate field of the same style, so
// --csv-style and --csv-raw can come in either order without one undoing the other.
CsvStyle::Dialect parseCsvDialect(const std::string& text) {
  if (text == "plain") return CsvStyle::Dialect::Plain;
  if (text == "excel-cs") return CsvStyle::Dialect::ExcelCs;
  throw UsageError("--csv-style: " + quoted(text) + " is neither plain nor excel-cs");
}

}  // namespace

// Throws UsageError at the first word that does not parse, and after the loop at the first broken
// rule between options. Options are returned only when all checks have passed.
Options parseOptions(const std::vector<std::string>& args, const NumberSeparators& locale) {
  Options options;
  // Remembers that the option was given, whatever its value, so that even "--polarity auto" is
  // refused where polarity does not apply.
  bool polarityGiven = false;
  // The index is also moved inside the body: value() steps over the word it takes, so the loop
  // does not see an option's value as an argument of its own.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Ends the options: the words after it are inputs even when they begin with a dash, which is
    // how a picture named "-a.png" can be given. The break leaves the loop only; the checks below
    // still run.
    if (arg == "--") {
      for (std::size_t k = i + 1; k < args.size(); ++k) addInput(options.inputs, args[k]);
      break;
    }
    // A lone "-" and an empty word are shorter than two characters and count as inputs, not as
    // options.
    if (arg.size() < 2 || arg[0] != '-') {
      addInput(options.inputs, arg);
      continue;
    }
    // Splits at the first equals sign, so "--csv=a=b.csv" has the name --csv and the value
    // "a=b.csv". Without one, `equals` is npos and substr returns the whole word as the name.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // Call this once per option: without an equals sign each call moves `i` on and would take
    // another word. The next word is taken even when it begins with a dash, which lets "--csv -"
    // mean standard output. "--csv=" gives an empty text, not an error, so the options that cannot
    // do with one test for it themselves.
    const auto value = [&]() -> std::string {
      if (equals != std::string::npos) return arg.substr(equals + 1);
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      return args[++i];
    };
    // Returns true so that it can be assigned directly. "--quiet=no" is refused here; otherwise it
    // would switch on what the user meant to switch off.
    const auto flag = [&]() {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      return true;
    };
    // An option given twice keeps its last value, since each branch overwrites its field;
    // --files-from is the one that collects its values.
    if (name == "--lpf1") {
      options.lpf1 = parseParameter(name, value(), locale);
    } else if (name == "--lpf2") {
      options.lpf2 = parseParameter(name, value(), locale);
    } else if (name == "--prah") {
      options.prah = parseThreshold(name, value());
    } else if (name == "--settings") {
      options.settingsFile = withSystemSeparators(value());
    } else if (name == "--decimal-point") {
      // Kept as a string because one character may take several bytes in UTF-8.
      const std::string character = value();
      if (!isSingleCharacter(character))
        throw UsageError("--decimal-point: " + quoted(character) + " is not a single character");
      options.decimalPoint = character;
    } else if (name == "--log") {
      options.log = parseLogMode(value());
    } else if (name == "--csv") {
      options.csv = withSystemSeparators(value());
    } else if (name == "--no-header") {
      options.noHeader = flag();
    } else if (name == "--skip-done") {
      options.skipDone = withSystemSeparators(value());
      // An empty value, for instance from "--skip-done=" or an unset shell variable in quotes,
      // would otherwise count as a given file name. The same test guards the other options that
      // need a file or folder.
      if (options.skipDone->empty()) throw UsageError("--skip-done needs a file");
    } else if (name == "--join") {
      options.join = withSystemSeparators(value());
      if (options.join->empty()) throw UsageError("--join needs a file");
    } else if (name == "--csv-style") {
      options.csvStyle.dialect = parseCsvDialect(value());
    } else if (name == "--csv-raw") {
      options.csvStyle.rawText = flag();
    } else if (name == "--files-from") {
      const std::string list = withSystemSeparators(value());
      if (list.empty()) throw UsageError("--files-from needs a file");
      // Only the repeated "-" is refused. A named list may be given twice, since a file can be
      // opened again.
      if (list == "-" && std::ranges::find(options.filesFrom, list) != options.filesFrom.end())
        throw UsageError("--files-from - is given twice: standard input can be read once");
      // Appended in the order given, as the lists are read one after the other.
      options.filesFrom.push_back(list);
    } else if (name == "--null") {
      options.nullSeparated = flag();
    } else if (name == "--scale") {
      // Taken into a variable first, because the text is looked at several times and value() may
      // be called only once.
      const std::string text = value();
      // A point and a comma cannot make one number: they are a width and a height.
      const std::size_t comma = text.find(',');
      // "0.2,0.3" holds both signs and is split into 0.2 and 0.3. "0,5" has no point and goes
      // whole to the number parser. A pair of whole numbers therefore needs a point somewhere:
      // "1,2" is not split, "1.0,2" is.
      if (comma != std::string::npos && text.find('.') != std::string::npos) {
        options.scale = parseScale(name, text.substr(0, comma), locale);
        options.scaleY = parseScale(name, text.substr(comma + 1), locale);
      } else {
        options.scale = parseScale(name, text, locale);
        // Clears the height left by an earlier pair; after "--scale 0.2,0.3 --scale 0.5" the
        // pixels must be square again.
        options.scaleY.reset();
      }
    } else if (name == "--bits") {
      const std::string text = value();
      const std::optional<int> bits = parseInteger(text);
      // The empty result is tested first, since the value may be read only when there is one.
      if (!bits || *bits < 8 || *bits > 16) throw UsageError("--bits: " + quoted(text) + " is not 8..16");
      options.bits = *bits;
    } else if (name == "--bin") {
      const std::string text = value();
      // The length test comes first and makes text[0] a real character. The upper bound is built
      // as a digit, '0' + maxBin, which holds only while maxBin is a single digit.
      if (text.size() != 1 || text[0] < '2' || text[0] > '0' + maxBin)
        throw UsageError("--bin: " + quoted(text) + " is not 2, 3 or 4");
      // The digits have consecutive codes, so '3' - '0' is 3.
      options.bin = text[0] - '0';
    } else if (name == "--overlay") {
      options.overlayFolder = withSystemSeparators(value());
      if (options.overlayFolder->empty()) throw UsageError("--overlay needs a folder");
    } else if (name == "--roi") {
      options.roiFolder = withSystemSeparators(value());
      if (options.roiFolder->empty()) throw UsageError("--roi needs a folder");
    } else if (name == "--report") {
      options.report = withSystemSeparators(value());
      if (options.report->empty()) throw UsageError("--report needs a file");
    } else if (name == "--xlsx") {
      options.xlsx = withSystemSeparators(value());
      if (options.xlsx->empty()) throw UsageError("--xlsx needs a file");
    } else if (name == "--summary") {
      options.summary = flag();
    } else if (name == "--jobs") {
      options.jobs = parseJobs(name, value());
    } else if (name == "--quiet") {
      options.quiet = flag();
    } else if (name == "--fibres") {
      const std::string text = value();
      if (text != "all" && text != "centre") throw UsageError("--fibres: " + quoted(text) + " is neither centre nor all");
      // The text is known to be one of the two words here, so anything but "all" is "centre"; a
      // later "--fibres centre" takes back an earlier "all".
      options.allFibres = text == "all";
    } else if (name == "--polarity") {
      polarityGiven = true;
      options.polarity = parsePolarity(value());
    } else if (name == "--segments") {
      options.segments = withSystemSeparators(value());
      if (options.segments->empty()) throw UsageError("--segments needs a file");
      // Refused at once, so the check for two outputs on standard output further down need not
      // know about this option.
      if (*options.segments == "-") throw UsageError("--segments: standard output holds the log or the table");
    } else if (name == "--help" || name == "-h") {
      // Parsing goes on after --help and --version, so a wrong option elsewhere on the line is
      // still reported.
      options.help = flag();
    } else if (name == "--version") {
      options.version = flag();
    } else {
      // Quotes the name without the part after an equals sign.
      throw UsageError("unknown option " + quoted(name));
    }
  }
  // Comes before the general checks so that an option that has no place in a join gets the join's
  // explanation. The table compares some settings with their defaults, so spelling out a default,
  // such as "--log batch", passes. --csv-raw is left out of the table on purpose of its use in a
  // join: it says how the parts were written.
  if (options.join) {
    // A join measures nothing: the options of measuring would be silently ignored.
    const std::pair<bool, const char*> measuring[] = {
        {options.lpf1 || options.lpf2 || options.prah || options.settingsFile,
         "the parameters do not apply (the parts' tables carry their own)"},
        {options.scale || options.bin != 1, "--scale and --bin do not apply"},
        {options.csv || options.noHeader || options.csvStyle.dialect != CsvStyle::Dialect::Plain,
         "--csv, --no-header and --csv-style do not apply (the joined table has the parts' style)"},
        {options.skipDone.has_value(), "--skip-done does not apply"},
        {options.allFibres || polarityGiven, "--fibres and --polarity do not apply"},
        {options.overlayFolder || options.roiFolder, "--overlay and --roi do not apply"},
        {options.jobs.has_value() || options.log != LogMode::Batch, "--jobs and --log do not apply"}};
    // The first entry that applies is reported, so the order of the table is the order in which
    // conflicts are named.
    for (const auto& [given, what] : measuring)
      if (given) throw UsageError(std::string("--join measures nothing: ") + what);
    // The parts must be given as arguments. --files-from does not stand in for them, since in a
    // join it lists the pictures whose rows are wanted.
    if (options.inputs.empty() && !options.help && !options.version)
      throw UsageError("--join needs the parts' tables");
  }
  // Tests only that a list was named, not that it holds anything; an empty list is a valid run.
  // --help and --version lift this need for inputs but not the rules that follow.
  if (options.inputs.empty() && options.filesFrom.empty() && !options.help && !options.version)
    throw UsageError("no picture files given");
  if (options.nullSeparated && options.filesFrom.empty()) throw UsageError("--null needs --files-from");
  // A join with --no-header has already been refused above, so this concerns measuring runs.
  if (options.noHeader && !options.csv) throw UsageError("--no-header needs --csv");
  if (options.skipDone && !options.csv) throw UsageError("--skip-done needs --csv");
  if (options.skipDone && options.report)
    throw UsageError("--skip-done keeps rows of a table, and --report needs each picture's "
                     "measurement: make the report with --join from the finished table");
  // The kept table is read again by the next run, which finds its columns through the header.
  if (options.skipDone && options.noHeader)
    throw UsageError("--skip-done keeps a table that has its header: leave out --no-header");
  // Only the summary and the workbook need the segments of kept pictures; a run that writes just
  // the CSV can resume without them.
  if (options.skipDone && options.allFibres && !options.segments && (options.summary || options.xlsx))
    throw UsageError("--skip-done with --fibres all: --summary and --xlsx need the kept pictures' segments, "
                     "which are read back from the --segments table of the run resumed: give --segments");
  if (polarityGiven && !options.allFibres) throw UsageError("--polarity needs --fibres all");
  // A join is the exception: there --segments names the joined segments table, and --fibres itself
  // is refused.
  if (options.segments && !options.allFibres && !options.join) throw UsageError("--segments needs --fibres all");
  // Gathers the options that were given "-", in the order of outputFiles. "--xlsx - --csv -" is
  // therefore reported as --csv and --xlsx; with three or more the first two are named.
  std::vector<std::string> onStandardOutput;
  for (const auto& [option, file] : outputFiles(options))
    if (file && *file == "-") onStandardOutput.push_back(option);
  if (onStandardOutput.size() > 1)
    throw UsageError(onStandardOutput[0] + " - and " + onStandardOutput[1] +
                     " - would both write to standard output");
  return options;
}

// Returns the first match, which is the only one for Options that came from parseOptions. The
// pointer is to a string literal, so it stays valid after `options` is gone; null means that no
// table or report goes to standard output.
const char* standardOutputOption(const Options& options) {
  for (const auto& [option, file] : outputFiles(options))
    if (file && *file == "-") return option;
  return nullptr;
}

// Settles each parameter on its own: a file with LPF1_const 2.5 together with "--prah 50" gives
// 2.5 from the file and 50 from the option. `settingsScale` may be null when the caller has no use
// for the file's scale.
Parameters resolveParameters(const Options& options, const NumberSeparators& locale,
                             std::optional<double>* settingsScale) {
  Parameters parameters;
  // Cleared before anything can throw or return, so the caller never sees a scale left from an
  // earlier call.
  if (settingsScale) settingsScale->reset();
  if (options.settingsFile) {
    const std::string& path = *options.settingsFile;
    // Checked before loading, so that a mistyped name or a folder is reported as a usage error
    // that names the option.
    if (!isFile(path))
      throw UsageError("--settings: no settings file " + quoted(path));
    const IniFile file = IniFile::load(path);
    std::vector<std::string> refused;
    // Collects in `refused` the keys whose values could not be taken; the table below decides
    // which of them matter for this run.
    const Settings stored = readSettings(file, locale, &refused);
    // A value that cannot be read would silently become its default.
    const struct {
      // Must be spelled just as readSettings reports it, since the search below compares the
      // names.
      const char* key;
      // True when an option supplies the value, in which case a bad one in the file does no harm
      // and is passed over.
      bool replaced;
      // Ends the message, as in "MEMO.ini: prah 'x' is not an integer".
      const char* kind;
    } keys[] = {{"LPF1_const", bool(options.lpf1), "a number"},
                {"LPF2_const", bool(options.lpf2), "a number"},
                {"prah", bool(options.prah), "an integer"},
                {"meritko_um_px", bool(options.scale), "a scale above 0 and at most 1000000"}};
    // The text is read from the file again for the message, since `stored` does not hold what was
    // refused.
    for (const auto& [key, replaced, kind] : keys)
      if (!replaced && std::find(refused.begin(), refused.end(), key) != refused.end())
        throw UsageError(path + ": " + key + " " +
                         quoted(file.readString(settingsSection, key).value_or("")) +
                         " is not " + kind);
    // Values that were read but lie outside the option's range are refused as well, unless an
    // option replaces them. The number is formatted for the message because its original text is
    // not at hand here.
    if (!options.lpf1)
      checkParameter(path + ": LPF1_const", stored.lpf1, formatGeneral15(stored.lpf1, locale));
    if (!options.lpf2)
      checkParameter(path + ": LPF2_const", stored.lpf2, formatGeneral15(stored.lpf2, locale));
    if (!options.prah) checkThreshold(path + ": prah", stored.prah, std::to_string(stored.prah));
    // Filled by position, so the order must stay that of the members of Parameters.
    parameters = {stored.lpf1, stored.lpf2, stored.prah};
    // With --scale given the result stays empty: the option outranks the file's scale, and the
    // caller must not find both.
    if (settingsScale && !options.scale) *settingsScale = stored.scale;
  }
  // Without a settings file `parameters` still holds its defaults here, so value_or falls back to
  // the file's value or to the default, whichever is in place.
  parameters.lpf1 = options.lpf1.value_or(parameters.lpf1);
  parameters.lpf2 = options.lpf2.value_or(parameters.lpf2);
  parameters.prah = options.prah.value_or(parameters.prah);
  return parameters;
}

// Takes the smallest of what processors, memory and address space allow. It is a default:
// runWorkers puts a given --jobs in its place, and these memory limits then do not apply. An empty
// optional means that the amount is unknown or unlimited, and its bound is skipped.
int defaultJobs(int processors, std::optional<std::uint64_t> availableBytes,
                std::optional<std::uint64_t> addressSpaceBytes, int bin) {
  // Binning by K admits frames K times as wide and as high, so a job is counted with K * K times
  // the memory: 9 times for a bin of 3.
  const auto frames = std::uint64_t(bin) * std::uint64_t(bin);
  // Raised to at least 1 before the conversion, because a negative count would become a huge
  // unsigned number.
  std::uint64_t fitting = std::uint64_t(std::max(1, processors));
  // Whole jobs only, as the division rounds down. With the 100 MiB per job named in the help, a
  // bin of 2 and 1024 MiB available, a job counts 400 MiB and two jobs fit, even on eight
  // processors.
  if (availableBytes) fitting = std::min(fitting, *availableBytes / (bytesPerJob * frames));
  if (addressSpaceBytes) fitting = std::min(fitting, *addressSpaceBytes / (addressSpacePerJob * frames));
  // Too little memory for even one job gives 0 above and is raised to 1, so the run is still
  // tried. Clamping before the conversion keeps the number within int.
  return int(std::clamp<std::uint64_t>(fitting, 1, maxJobs));
}

// An option's character has passed isSingleCharacter in parseOptions, and may be several bytes
// long. It changes how numbers are written; parsing the options' own numbers uses the locale.
std::string decimalSeparator(const Options& options, const NumberSeparators& locale) {
  return options.decimalPoint.value_or(locale.decimal);
}

}  // namespace merovac::cli
