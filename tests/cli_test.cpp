/*
 * Checks the command-line program from option parsing to its written outputs. Many of the tests
 * draw fibre pictures into a temporary folder, pass arguments to runWith or runCli in this
 * process, and compare exit status, standard output, standard error and the files left behind.
 * Others call one layer directly, such as parseOptions, resolveParameters, FileMeasurer, csvField,
 * namesInList or checkOutputs, where a rule is easier to pin down there. Expected values come from
 * known drawing parameters, from a second route through the same measurement, or from exact texts,
 * so a reworded message or a moved column fails here. Status 0 stands for a run whose pictures
 * were all measured, 1 for one with a refused or failed picture or none to measure, 2 for a usage
 * error and 3 for standard output that could not be written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <fstream>
#include <iterator>
// GCC 12 with the sanitizers warns falsely that std::regex's own std::function members may be
// used uninitialized (-Wmaybe-uninitialized inside the library's headers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <set>
#include <numbers>
#include <sstream>

#include "cli/cli_run.hpp"
#include "cli/file_list.hpp"
#include "cli/file_measurer.hpp"
#include "cli/options.hpp"
#include "cli/run_plan.hpp"
#include "chain/headless_front_end.hpp"
#include "chain/pipeline.hpp"
#include "settings/number_text.hpp"
#include "merovac_version.hpp"
#include "picture_files/picture_file.hpp"
#include "report/csv_table.hpp"
#include "report/summary.hpp"
#include "report/xlsx_table.hpp"
#include "tests/cli_support.hpp"
#include "tests/png_test_reader.hpp"
#include "tests/test_support.hpp"
#include "tests/zip_test_reader.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac::cli {
namespace {

// The counterpart of point. Under it "0,75" on the command line reads as 0.75 and a stored "2,5"
// as 2.5, while a text with a point such as "2.5" is read as well.
const NumberSeparators comma{",", " "};

// Puts a line feed after each line, the last one included, because the program's log ends that way
// and the tests compare it byte for byte. No lines give an empty text.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(ParseOptions, ReadsValuesInEitherFormAndKeepsTheFilesInOrder) {
  // A value may follow its option as the next argument or after "=", and files may stand between
  // options. The bare "--" ends the options, so "--b.bmp" after it is a file name. The decimal
  // point given here takes two bytes in UTF-8, so the rule of a single character counts characters
  // and not bytes.
  const Options o = parseOptions({"--lpf1", "2.5", "a.bmp", "--lpf2=0,75", "--prah", "7",
                                  "--log=full", "--decimal-point", "٫", "--settings", "s.ini",
                                  "--", "--b.bmp"},
                                 comma);
  EXPECT_EQ(o.lpf1, 2.5);
  EXPECT_EQ(o.lpf2, 0.75);
  EXPECT_EQ(o.prah, 7);
  EXPECT_EQ(o.log, LogMode::Full);
  EXPECT_EQ(o.decimalPoint, "٫");
  EXPECT_EQ(o.settingsFile, "s.ini");
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.bmp", "--b.bmp"}));

  // Options that were not given stay empty instead of holding a default. resolveParameters depends
  // on that difference: an empty one lets the settings file's value through, a filled one replaces
  // it.
  const Options defaults = parseOptions({"a.bmp"}, point);
  EXPECT_FALSE(defaults.lpf1 || defaults.lpf2 || defaults.prah || defaults.decimalPoint);
  EXPECT_EQ(defaults.log, LogMode::Batch);
  // The limits themselves are allowed: 0.01 and 999 for the filters, 0 and 255 for prah. The
  // refusals in the next test begin just outside them, at 0.009, 999.5, -1 and 256.
  EXPECT_EQ(parseOptions({"--lpf1", "0.01", "--lpf2", "999", "--prah", "0", "a"}, point).lpf1, 0.01);
  EXPECT_EQ(parseOptions({"--prah", "255", "a"}, point).prah, 255);
}

TEST(ParseOptions, RefusesBadValuesAndUnknownOptionsWithTheReason) {
  // Most cases end in a picture name "a", so that the complaint can only be about the option. In
  // {"--prah", "40"} the 40 is used up as the value, which leaves no picture. A "-1" after an
  // option is taken as its value and not as another option, and 99999999999, too large for a
  // 32-bit integer, is still reported as out of range and not as unreadable.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--lpf1", "0.009", "a"}, "--lpf1 0.009 is out of range 0.01..999"},
      {{"--lpf2", "999.5", "a"}, "--lpf2 999.5 is out of range 0.01..999"},
      {{"--lpf1", "-1", "a"}, "--lpf1 -1 is out of range 0.01..999"},
      {{"--prah", "256", "a"}, "--prah 256 is out of range 0..255"},
      {{"--prah", "-1", "a"}, "--prah -1 is out of range 0..255"},
      {{"--prah", "99999999999", "a"}, "--prah 99999999999 is out of range 0..255"},
      {{"--lpf1", "abc", "a"}, "--lpf1: 'abc' is not a number"},
      {{"--lpf1", "1.5x", "a"}, "--lpf1: '1.5x' is not a number"},
      {{"--lpf2", "nan", "a"}, "--lpf2: 'nan' is not a number"},
      {{"--lpf1=", "a"}, "--lpf1: '' is not a number"},
      {{"--prah", "4.5", "a"}, "--prah: '4.5' is not an integer"},
      {{"--log", "short", "a"}, "--log: 'short' is neither batch nor full"},
      {{"--decimal-point", "ab", "a"}, "--decimal-point: 'ab' is not a single character"},
      {{"--decimal-point", "5", "a"}, "--decimal-point: '5' is not a single character"},
      {{"--prah"}, "--prah needs a value"},
      {{"--frobnicate", "a"}, "unknown option '--frobnicate'"},
      {{"-x", "a"}, "unknown option '-x'"},
      {{"--prah", "40"}, "no picture files given"},
      {{"--jobs", "0", "a"}, "--jobs 0 is out of range 1..256"},
      {{"--jobs", "two", "a"}, "--jobs: 'two' is not an integer"},
      {{"--scale", "0", "a"}, "--scale 0 is not above 0"},
      {{"--scale", "1e306", "a"}, "--scale 1e306 is above 1000000"},
      {{"--scale", "x", "a"}, "--scale: 'x' is not a number"},
      {{"--summary=yes", "a"}, "--summary takes no value"},
      {{"--overlay=", "a"}, "--overlay needs a folder"},
  };
  for (const auto& c : cases) {
    // Stands in for the message when nothing is thrown, so that arguments accepted by mistake fail
    // the comparison below with a readable text.
    std::string message = "<no error>";
    try {
      parseOptions(c.args, point);
    } catch (const UsageError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.args[0];
  }

  // The same error seen from outside: status 2, nothing on standard output, and on standard error
  // the message with the program's name before it, then the usage line. Later tests cut standard
  // error at the first line feed to leave that usage line out.
  const CliResult result = runWith({"--frobnicate", "a.bmp"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "merovac-cli: unknown option '--frobnicate'\n" + std::string(usageLine) + "\n");
}

TEST(ResolveParameters, TakesDefaultsThenTheSettingsFileThenTheOptions) {
  test::TempDir dir;
  const std::string ini = dir.file("MEMO.ini");
  // The section and PRAH are in another letter case here than in the files written further down,
  // and one key has spaces around "=", so reading must tolerate both. The stream is a temporary
  // that closes at the end of the statement; the file is therefore complete before resolve opens
  // it.
  std::ofstream(ini) << "[hodnoty]\r\nLPF1_const=2,5\r\nLPF2_const=3\r\nPRAH = 7\r\n";
  // Runs the two stages a real run goes through, parsing and then filling in, with the same
  // separators for the command line and for the settings file.
  const auto resolve = [&](const std::vector<std::string>& args) {
    return resolveParameters(parseOptions(args, comma), comma);
  };
  const Parameters defaults = resolve({"a"});
  EXPECT_EQ(defaults.lpf1, 1.0);
  EXPECT_EQ(defaults.lpf2, 1.0);
  EXPECT_EQ(defaults.prah, 42);
  const Parameters stored = resolve({"--settings", ini, "a"});
  EXPECT_EQ(stored.lpf1, 2.5);
  EXPECT_EQ(stored.lpf2, 3.0);
  EXPECT_EQ(stored.prah, 7);
  // The place of --settings among the arguments does not matter: --lpf2 stands before it and
  // --prah after it, and both win over the stored 3 and 7. Only lpf1, which has no option here,
  // keeps the stored 2.5.
  const Parameters mixed = resolve({"--lpf2", "4", "--settings", ini, "--prah", "9", "a"});
  EXPECT_EQ(mixed.lpf1, 2.5);
  EXPECT_EQ(mixed.lpf2, 4.0);
  EXPECT_EQ(mixed.prah, 9);

  // A stored value out of range is refused unless an option replaces it.
  std::ofstream(ini) << "[HODNOTY]\nLPF1_const=5000\nprah=300\n";
  // Both stored values are out of range, 5000 and 300, yet the run is accepted because an option
  // replaces each of them. A stored value is judged only when it would be used.
  EXPECT_EQ(resolve({"--settings", ini, "--prah", "1", "--lpf1", "1", "a"}).prah, 1);
  // Replacing prah leaves LPF1_const as the one bad value, so the expected message does not depend
  // on which key is checked first. The prah case below does the reverse.
  const CliResult lpf1 = runWith({"--settings", ini, "--prah", "1", "a.bmp"}, comma);
  EXPECT_EQ(lpf1.status, 2);
  EXPECT_EQ(lpf1.err, "merovac-cli: " + ini + ": LPF1_const 5000 is out of range 0.01..999\n" +
                          usageLine + "\n");
  const CliResult prah = runWith({"--settings", ini, "--lpf1", "1", "a.bmp"}, comma);
  EXPECT_EQ(prah.err.substr(0, prah.err.find('\n')),
            "merovac-cli: " + ini + ": prah 300 is out of range 0..255");
  // A point under a comma locale is read; a text that is no number is named, not ignored.
  std::ofstream(ini) << "[HODNOTY]\nLPF1_const=2.5\nLPF2_const=1.000,5\nprah=4.2\n";
  EXPECT_EQ(resolve({"--settings", ini, "--lpf2", "1", "--prah", "1", "a"}).lpf1, 2.5);
  // LPF1_const is readable here and prah is replaced, so the complaint must be about "1.000,5", a
  // number with a grouping point. It is refused as a whole, not read up to the part that makes
  // sense.
  const CliResult both = runWith({"--settings", ini, "--prah", "1", "a.bmp"}, comma);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err.substr(0, both.err.find('\n')),
            "merovac-cli: " + ini + ": LPF2_const '1.000,5' is not a number");
  const CliResult fraction = runWith({"--settings", ini, "--lpf2", "1", "a.bmp"}, comma);
  EXPECT_EQ(fraction.err.substr(0, fraction.err.find('\n')),
            "merovac-cli: " + ini + ": prah '4.2' is not an integer");
  // A settings file that was asked for and is not there is a usage error; the run does not fall
  // back on the defaults.
  const CliResult missing = runWith({"--settings", dir.file("none.ini"), "a.bmp"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')),
            "merovac-cli: --settings: no settings file '" + dir.file("none.ini") + "'");
}

TEST(ResolveParameters, TheSettingsFilesScaleIsHeldToTheLimitsOfTheOption) {
  test::TempDir dir;
  const std::string ini = dir.file("MEMO.ini");
  // The stored scale comes back through the third argument and not in Parameters. It starts out
  // empty, so an empty result means that resolveParameters took no scale from the file, either
  // because the value is blank or because --scale was given.
  const auto scaleOf = [&](const std::vector<std::string>& args) {
    std::optional<double> scale;
    resolveParameters(parseOptions(args, comma), comma, &scale);
    return scale;
  };
  // An empty value is no error: resolveParameters returns normally and leaves the scale unset,
  // unlike the texts in the loop further down, which end the run with status 2. The upper limit of
  // 1000000 is itself allowed, while 1000001 is among the refused ones.
  const struct {
    const char* stored;
    std::optional<double> scale;  // none: refused
  } cases[] = {{"0,5", 0.5}, {"0.5", 0.5}, {"1000000", 1e6}, {"", std::nullopt}};
  for (const auto& c : cases) {
    std::ofstream(ini) << "[HODNOTY]\nmeritko_um_px=" << c.stored << "\n";
    EXPECT_EQ(scaleOf({"--settings", ini, "a"}), c.scale) << c.stored;
    // The option takes its place.
    EXPECT_EQ(scaleOf({"--settings", ini, "--scale", "2", "a"}), std::nullopt) << c.stored;
  }
  // "nan" and "inf" are texts that many number readers accept and "1e400" is beyond the range of a
  // double, so a plain check for a readable number would not be enough. With --scale on the
  // command line the same texts do no harm, since the stored value is then not used.
  for (const char* bad : {"nan", "abc", "-1", "0", "1000001", "inf", "1e400"}) {
    std::ofstream(ini) << "[HODNOTY]\nmeritko_um_px=" << bad << "\n";
    const CliResult result = runWith({"--settings", ini, "a.bmp"}, comma);
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              "merovac-cli: " + ini + ": meritko_um_px '" + bad + "' is not a scale above 0 and at most 1000000");
    EXPECT_EQ(scaleOf({"--settings", ini, "--scale", "2", "a"}), std::nullopt) << bad;
  }
}

// Several files, one batch run per file, give exactly the log of one batch run over them
// all, including the blocks of refused and unreadable files.
TEST(CliBatchLog, EqualsOneBatchRunOverTheFilesInTheirOrder) {
  test::TempDir dir;
  // The order is deliberately not alphabetical, and the picture that is refused and the two files
  // that cannot be read are mixed with good ones. A run that sorted its arguments or moved the
  // failures to the end would give a different log.
  const std::vector<std::string> names = {"b_fibre.bmp", "tiny.bmp", "a_fibre.bmp", "not_a_picture.png",
                                          "missing.bmp"};
  // writeFibre derives the picture from the seed: seed 1 gives a fibre 41 pixels wide at -2
  // degrees, seed 2 one 42 pixels wide at -1. Blocks that changed places would therefore show
  // different widths.
  writeFibre(dir, "b_fibre.bmp", 1);
  writeFibre(dir, "a_fibre.bmp", 2);
  dir.writeBmp("tiny.bmp", test::TestPicture(90, 120));
  std::ofstream(dir.file("not_a_picture.png")) << "\x89PNG\r\n";

  // The reference: one pipeline batch over all the names, with the filter and threshold values
  // that the command line gets below. lpf2 is left alone on both sides.
  test::HeadlessRig rig(dir.path().string());
  rig.ui.lpf1 = 1.5;
  rig.ui.prah = 50;
  rig.selectOnly(names);
  rig.pipeline.batch();
  ASSERT_EQ(rig.ui.lines.size(), 10u);
  EXPECT_EQ(rig.ui.lines[1].rfind("prumer vlakna: ", 0), 0u);

  std::vector<std::string> args = {"--lpf1", "1.5", "--prah", "50"};
  for (const std::string& name : names) args.push_back(dir.file(name));
  const CliResult result = runWith(args);
  EXPECT_EQ(result.out, joinLines(rig.ui.lines));
  EXPECT_EQ(result.status, 1);
  // Only the two unreadable files are named on standard error. The refusal of tiny.bmp stands in
  // the log alone, though it too counts towards status 1.
  EXPECT_EQ(result.err, dir.file("not_a_picture.png") + ": Wrong image format\n" + dir.file("missing.bmp") +
                            ": Unable to open file \"" + dir.file("missing.bmp") + "\"\n");

  // Measured alone, the picture gives the very block it had as third of five, so nothing left over
  // from the files before it influences its result.
  const CliResult good = runWith({"--lpf1", "1.5", "--prah", "50", dir.file("a_fibre.bmp")});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, joinLines({rig.ui.lines[4], rig.ui.lines[5]}));
  EXPECT_EQ(good.err, "");
}

TEST(CliFullLog, WritesTheLinesOfTheSingleStepsAndStopsAtARefusal) {
  test::TempDir dir;
  const std::string fibre = writeFibre(dir, "fibre.bmp", 5);
  // Too wide and too low at once, to show that a refusal lists all its reasons and does not stop
  // at the first.
  const std::string tiny = dir.writeBmp("tiny.bmp", test::TestPicture(1700, 50));
  const CliResult batch = runWith({"--decimal-point", ",", fibre});
  const CliResult full = runWith({"--log", "full", "--decimal-point", ",", fibre, tiny});
  EXPECT_EQ(full.status, 1);

  std::vector<std::string> lines;
  std::istringstream text(full.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 13u) << full.out;
  EXPECT_EQ(lines[0], "----------");
  EXPECT_EQ(lines[1], fibre);
  for (int i : {2, 5}) EXPECT_EQ(lines[std::size_t(i)].rfind("poc pixlů: ", 0), 0u);
  for (int i : {3, 6}) EXPECT_EQ(lines[std::size_t(i)].rfind("smernice: ", 0), 0u);
  for (int i : {4, 7}) EXPECT_EQ(lines[std::size_t(i)].rfind("posunuti: ", 0), 0u);
  // The batch log is the name and then the width line, so what follows its first line feed must be
  // the last step's line of the full log. getline took the line feed off, and it is put back for
  // the comparison.
  EXPECT_EQ(lines[8] + "\n", batch.out.substr(batch.out.find('\n') + 1));
  EXPECT_NE(lines[3].find(','), std::string::npos) << lines[3];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()),
            (std::vector<std::string>{"----------", tiny, "Příliš velká šířka!", "Příliš malá výška!"}));

  // The refusal's reasons are those of the batch log; the report keeps the full log's lines.
  FileMeasurer measurer(Parameters{}, ",", LogMode::Full);
  // The report holds the refusal twice: reasons has the two messages alone, while lines has the
  // block as it is printed, with the rule of dashes and the path before them.
  const FileReport refused = measurer.measure(tiny);
  EXPECT_EQ(refused.status, FileStatus::Refused);
  EXPECT_EQ(refused.reasons, (std::vector<std::string>{"Příliš velká šířka!", "Příliš malá výška!"}));
  EXPECT_EQ(refused.lines, std::vector<std::string>(lines.begin() + 9, lines.end()));
}

// The bundled samples, measured with the default parameters, against their true widths.
TEST(CliSamples, MeasuresEverySampleCloseToItsTrueWidth) {
  const std::string folder = std::string(MEROVAC_SOURCE_DIR) + "/samples/";
  std::ifstream table(folder + "widths.csv");
  ASSERT_TRUE(table) << folder;
  std::string line;
  std::getline(table, line);
  // The fields below are read by their position, so a table with other columns must stop the test
  // here and not be misread.
  ASSERT_EQ(line, "file,width_px,angle_deg,expected");

  // One measurer serves all the samples in turn, as it would in a run over several files.
  FileMeasurer measurer(Parameters{}, ".", LogMode::Batch);
  int measured = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string file, width, angle, expected;
    std::getline(fields, file, ',');
    std::getline(fields, width, ',');
    std::getline(fields, angle, ',');
    std::getline(fields, expected, ',');
    const FileReport report = measurer.measure(folder + file);
    // A build that reads BMP only (the Windows one) says so of the PNG sample.
    if (!readsMicroscopeFormats() && file.ends_with(".png")) expected = "failed";
    // "suspect" in the table is a verdict and not a status. Such a sample still counts as
    // measured, and only verdictOf tells it apart; the other words in that column are compared
    // with the status itself.
    const bool suspect = expected == "suspect";
    EXPECT_EQ(statusName(report.status), suspect ? "measured" : expected) << file;
    if (report.status != FileStatus::Measured) continue;
    EXPECT_EQ(std::string(verdictName(verdictOf(report.measurement))), suspect ? "suspect" : "ok")
        << file;
    if (suspect) {
      // The width is far off, and the quality figures say so; a stronger first filter
      // measures it well.
      EXPECT_GT(std::abs(report.measurement.width - std::stof(width)), 2.0f) << file;
      ASSERT_TRUE(report.advice) << file;
      EXPECT_EQ(adviceText(*report.advice), "lpf1=4");
      // The advice carries the width that its parameters would give, so it can be held to the same
      // half pixel as a good sample without measuring again.
      EXPECT_NEAR(report.advice->widthPx, std::stod(width), 0.5) << file;
      continue;
    }
    EXPECT_FALSE(report.advice) << file;
    ++measured;
    EXPECT_NEAR(report.measurement.width, std::stod(width), 0.5) << file;
    EXPECT_EQ(report.lines.back().rfind("prumer vlakna: ", 0), 0u) << file;
  }
  // Without this a shortened table, or one whose samples all took an early continue, would pass
  // with hardly a width compared. Only samples with the verdict ok are counted.
  EXPECT_GE(measured, 5);
}

// A folder stands for its pictures in the file list's order; each gets one CSV row.
TEST(CliFolder, GivesOneRowPerListedPictureWithItsStatus) {
  test::TempDir dir;
  // The capital B tests the order: by byte values "B_good.bmp" would come before "a_small.BMP",
  // but the list puts the a first, without regard to case. The endings .BMP and .JPG in capitals
  // must be found too.
  writeFibre(dir, "B_good.bmp", 1);
  dir.writeBmp("a_small.BMP", test::TestPicture(100, 90));
  // The complete eight-byte PNG signature with nothing after it. The file is recognised as PNG and
  // then found to end early, unlike c2.tif, whose content matches no format and gives "Wrong image
  // format".
  std::ofstream(dir.file("c.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n";
  std::ofstream(dir.file("c2.tif")) << "not a TIFF";
  std::ofstream(dir.file("d_damaged.bmp"), std::ios::binary) << "BM\x10\x00";
  std::ofstream(dir.file("e.JPG"), std::ios::binary) << "\xff\xd8\xff";
  writeFibre(dir, ".hidden.bmp", 2);
  std::ofstream(dir.file("notes.txt")) << "not listed";
  // A folder with a picture's ending must not be listed as a picture. It is also empty, which the
  // end of this test uses.
  std::filesystem::create_directory(dir.file("folder.bmp"));

  const CliResult result = runWith({"--csv", "-", dir.path().string()});
  EXPECT_EQ(result.status, 1);
  const auto rows = parseCsv(result.out);
  // The header and six pictures. The hidden file, the text file and the folder named like a
  // picture get no row.
  ASSERT_EQ(rows.size(), 7u) << result.out;
  EXPECT_EQ(rows[0][0], "path");
  const struct {
    const char* name;
    const char* status;
  } expected[] = {{"a_small.BMP", "refused"}, {"B_good.bmp", "measured"}, {"c.png", "failed"},
                  {"c2.tif", "failed"}, {"d_damaged.bmp", "failed"}, {"e.JPG", "failed"}};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::vector<std::string>& row = rows[i + 1];
    ASSERT_EQ(row.size(), rows[0].size()) << i;
    EXPECT_EQ(row[0], dir.file(expected[i].name));
    EXPECT_EQ(row[1], expected[i].status) << row[0];
    // Message and width exclude each other: a measured picture has a width and no message, the
    // others a message and no width.
    EXPECT_EQ(row[2].empty(), row[1] == "measured") << row[0];
    EXPECT_EQ(row[3].empty(), row[1] != "measured") << row[0];
  }
  EXPECT_EQ(rows[1][2], "Příliš malá výška!");
  const std::string damagedPng = readsMicroscopeFormats()
                                     ? "Damaged PNG file: the file ends early"
                                     : "PNG pictures are not read by this build of the program, only BMP ones";
  EXPECT_EQ(rows[3][2], damagedPng);
  // The text must stand at the very start of standard error. The refused a_small.BMP comes earlier
  // in the list but writes nothing there, so c.png is the first one named.
  EXPECT_EQ(result.err.find(dir.file("c.png") + ": " + damagedPng + "\n"), 0u) << result.err;
  EXPECT_EQ(rows[4][2], "Wrong image format");

  // A folder without pictures is no usage error: the status is 1, and no usage line follows the
  // message.
  const CliResult empty = runWith({dir.file("folder.bmp")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "merovac-cli: no pictures to measure\n");
}

TEST(CliCsv, QuotesAwkwardNamesAndWritesNumbersThatReadBack) {
  // Two protections work together here. The apostrophe is put before the text first, then quotes
  // go round the result if it needs them: "\rx.bmp" gets both, with the apostrophe inside the
  // quotes. Only the first character calls for an apostrophe, so "a=1+1.bmp" and "/data/-5.bmp"
  // stay as they are.
  const struct {
    const char* text;
    const char* field;
  } cases[] = {{"plain.bmp", "plain.bmp"},      {"a,b.bmp", "\"a,b.bmp\""},
               {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""},
               {"cr\r", "\"cr\r\""},              {"", ""},
               // A spreadsheet would evaluate these as formulas; the apostrophe makes them text.
               {"=1+1.bmp", "'=1+1.bmp"},         {"+1.bmp", "'+1.bmp"},
               {"-5.bmp", "'-5.bmp"},             {"@SUM(A1).bmp", "'@SUM(A1).bmp"},
               {"\tx.bmp", "'\tx.bmp"},           {"\rx.bmp", "\"'\rx.bmp\""},
               {"=HYPERLINK(\"http://x\",\"klik\")",
                "\"'=HYPERLINK(\"\"http://x\"\",\"\"klik\"\")\""},
               {"a=1+1.bmp", "a=1+1.bmp"},        {"/data/-5.bmp", "/data/-5.bmp"},
               // A leading apostrophe is guarded too, so that stripping one gives the name back.
               {"'=x.bmp", "''=x.bmp"},           {"'quoted'.bmp", "''quoted'.bmp"},
               {"a'b.bmp", "a'b.bmp"}};
  for (const auto& c : cases) {
    EXPECT_EQ(csvField(c.text), c.field) << c.text;
    // Read back as --help says: one leading apostrophe stripped before = + - @ tab CR '.
    const std::string field = parseCsv(csvField(c.text) + "\n").at(0).at(0);
    // Undoes the guard as a reader of the table would. "''=x.bmp" loses one apostrophe and becomes
    // "'=x.bmp" again, while in "a'b.bmp" the apostrophe is not at the start and nothing is taken
    // off. The size is checked first because a second character is looked at.
    const bool guarded = field.size() > 1 && field[0] == '\'' && std::string_view("=+-@\t\r'").find(field[1]) != std::string_view::npos;
    EXPECT_EQ(guarded ? field.substr(1) : field, c.text) << c.text;
    // Raw, only quoted.
    EXPECT_EQ(parseCsv(csvField(c.text, {.rawText = true}) + "\n").at(0).at(0), c.text) << c.text;
  }

  // Only text cells: a negative number stays a number.
  FileReport formula;
  formula.path = "=1+1.bmp";
  formula.status = FileStatus::Measured;
  formula.measurement.width = 40.5f;
  formula.measurement.upperSlope = -0.25f;
  std::ostringstream row;
  writeCsvRow(row, formula);
  // The path is guarded but the slope of -0.25 is not, although it too begins with a minus sign.
  // The two empty fields are the message, as the picture was measured, and the width in
  // micrometres, as there is no scale.
  EXPECT_TRUE(row.str().starts_with("'=1+1.bmp,measured,,40.5,,0,0,-0.25,")) << row.str();

  test::TempDir dir;
  // A name that needs quoting in the table in as many ways as the file system allows: comma,
  // quotes and line break, or the comma alone where the others cannot be in a file name.
  const std::string stem = test::namesMayHoldQuotesAndLineBreaks ? "x, \"y\"\nz" : "x, y z";
  const std::string awkward = writeFibre(dir, stem + ".bmp", 4);
  const std::string table = dir.file("table.csv");
  const CliResult result = runWith({"--csv", table, "--scale", "0.25", awkward});
  EXPECT_EQ(result.status, 0);
  // The log escapes the line break of the name; the table keeps it, quoted.
  const std::string loggedStem = test::namesMayHoldQuotesAndLineBreaks ? "x, \"y\"\\nz" : stem;
  // Joins the expected first line to the tail that starts at the last "prumer". The two sides are
  // equal only if nothing stands between the name and the width line.
  EXPECT_EQ(result.out, loggedStem + "\n" + result.out.substr(result.out.rfind("prumer")));
  const auto rows = parseCsv(test::contentOf(table));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], awkward);

  FileMeasurer measurer(Parameters{}, ".", LogMode::Batch);
  const Measurement m = measurer.measure(awkward).measurement;
  // Equal by test::bitsOf and not within a tolerance: the table must carry enough digits for
  // strtof to give back the very float that was measured.
  const auto readsBack = [](const std::string& text, float value) {
    return test::bitsOf(std::strtof(text.c_str(), nullptr)) == test::bitsOf(value);
  };
  EXPECT_TRUE(readsBack(rows[1][3], m.width)) << rows[1][3];
  // The float is widened to double before the scale is applied, and the product must read back
  // exactly. Multiplying as floats and widening afterwards could give another last digit for
  // scales less round than 0.25.
  EXPECT_EQ(std::strtod(rows[1][4].c_str(), nullptr), double(m.width) * 0.25);
  EXPECT_EQ(rows[1][5], std::to_string(m.upperCount));
  EXPECT_EQ(rows[1][6], std::to_string(m.lowerCount));
  EXPECT_TRUE(readsBack(rows[1][7], m.upperSlope)) << rows[1][7];
  EXPECT_TRUE(readsBack(rows[1][8], m.upperOffset));
  EXPECT_TRUE(readsBack(rows[1][9], m.lowerSlope));
  EXPECT_TRUE(readsBack(rows[1][10], m.lowerOffset));

  // The quality columns follow the fit's; a further figure comes after the verdict. The
  // picture's scale and bin follow, then the columns added later, found by their names.
  const auto binColumn = std::find(rows[0].begin(), rows[0].end(), "bin");
  ASSERT_NE(binColumn, rows[0].end());
  const std::ptrdiff_t bin = binColumn - rows[0].begin();
  // The two scale columns stand directly before bin, so the three are taken as one slice that ends
  // with bin.
  const std::vector<std::string> scaleColumns(binColumn - 2, binColumn + 1);
  EXPECT_EQ(scaleColumns, (std::vector<std::string>{"scale_um_per_px", "scale_source", "bin"}));
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + bin - 2, rows[1].begin() + bin + 1),
            (std::vector<std::string>{"0.25", "option", "1"}));
  const auto column = [&](const std::string& name) {
    return std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin();
  };
  for (const char* later : {"outer_width_px", "layers", "advice_quality", "advice_uncertainty_px"})
    EXPECT_GT(column(later), bin) << later;
  EXPECT_LT(column("outer_width_px"), column("layers"));
  EXPECT_LT(column("layers"), column("advice_quality"));
  EXPECT_LT(column("advice_quality"), column("advice_uncertainty_px"));
  // The plateau's notches came after every fibre's figures.
  for (const char* notch : {"plateau_notch", "second_notch", "notch_width_px"})
    EXPECT_GT(column(notch), column("fibre_ok_length_px")) << notch;
  ASSERT_TRUE(m.edges.outerWidthPx);
  EXPECT_EQ(std::strtod(rows[1][std::size_t(column("outer_width_px"))].c_str(), nullptr), *m.edges.outerWidthPx);
  EXPECT_EQ(rows[1][std::size_t(column("layers"))], "1");
  EXPECT_EQ(rows[1][std::size_t(column("advice_quality"))], "");
  // The 22 names fill columns 11 to 32, between the fit's figures and the scale. Checking them as
  // one list holds both names and order, and the fixed indexes 11 to 18 used below rely on it.
  const std::vector<std::string> qualityColumns(rows[0].begin() + 11, binColumn - 2);
  EXPECT_EQ(qualityColumns,
            (std::vector<std::string>{
                "angle_deg", "upper_rms_px", "lower_rms_px", "quality", "count_ratio", "upper_span",
                "lower_span", "upper_scatter_px", "lower_scatter_px", "edge_width_px",
                "edge_width_sd_px", "edge_found_share", "upper_line_offset_px",
                "lower_line_offset_px", "plateau_min", "edge_rise_px", "edge_two_step",
                "width_uncertainty_px", "width_uncertainty_um", "suspect_reason", "advice",
                "advice_width_px"}));
  ASSERT_EQ(rows[1].size(), rows[0].size());
  const FitQuality& q = m.quality;
  const double figures[] = {q.angleDeg,   q.upperRmsPx, q.lowerRmsPx,
                            q.countRatio, q.upperSpan,  q.lowerSpan};
  // Column 14 is left out because it holds the verdict as a word, which is compared separately
  // below.
  const std::size_t columns[] = {11, 12, 13, 15, 16, 17};
  for (std::size_t i = 0; i < std::size(figures); ++i)
    EXPECT_EQ(std::strtod(rows[1][columns[i]].c_str(), nullptr), figures[i]) << rows[0][columns[i]];
  EXPECT_EQ(rows[1][14], verdictName(verdictOf(m)));
  // These figures lie side by side in the table from column 18 on, in the order trustFigures
  // returns them, so the index in the list also gives the column.
  const auto trust = trustFigures(m);
  for (std::size_t i = 0; i < trust.size(); ++i) {
    ASSERT_TRUE(trust[i].value) << trust[i].name;
    EXPECT_EQ(std::strtod(rows[1][18 + i].c_str(), nullptr), *trust[i].value) << trust[i].name;
  }
  // The column after the last trust figure is that same figure in micrometres: the width
  // uncertainty in pixels times the scale of 0.25.
  EXPECT_EQ(std::strtod(rows[1][18 + trust.size()].c_str(), nullptr), *trust.back().value * 0.25);
}

// Every row says what measured it: the parameters its steps ran with and the version, also for
// a picture that was not measured; and in the workbook alike.
TEST(CliCsv, EachRowCarriesItsParametersAndTheVersion) {
  test::TempDir dir;
  const std::string fibre = writeFibre(dir, "a.bmp", 2);
  const std::string book = dir.file("t.xlsx");
  const CliResult result =
      runWith({"--lpf1", "2.5", "--prah", "30", "--csv", "-", "--xlsx", book, fibre, dir.file("missing.bmp")});
  EXPECT_EQ(result.status, 1) << result.err;
  const auto rows = parseCsv(result.out);
  ASSERT_EQ(rows.size(), 3u);
  // Row 2 is missing.bmp, which has no measurement and still tells its parameters. lpf2 was not
  // given and shows the default of 1.
  for (std::size_t row : {1u, 2u}) {
    EXPECT_EQ(fieldOf(rows, row, "lpf1"), "2.5") << row;
    EXPECT_EQ(fieldOf(rows, row, "lpf2"), "1") << row;
    EXPECT_EQ(fieldOf(rows, row, "prah"), "30") << row;
    EXPECT_EQ(fieldOf(rows, row, "version"), versionText()) << row;
  }
  const std::string bytes = test::contentOf(book);
  const std::map<std::string, std::string> members = test::unzipped({bytes.begin(), bytes.end()});
  // Texts are kept in the workbook's shared strings, so the version is looked for there, while the
  // parameter must be a real number in a cell of the sheet.
  EXPECT_NE(members.at("xl/sharedStrings.xml").find(">" + std::string(versionText()) + "<"), std::string::npos);
  EXPECT_NE(members.at("xl/worksheets/sheet1.xml").find("<v>2.5</v>"), std::string::npos);

  // The window may change a parameter between its steps: a row tells what each step took.
  HeadlessFrontEnd ui;
  Pipeline pipeline(ui);
  ui.attach(pipeline);
  ui.folder = utf8FromPath(dir.path());
  ui.setSelectedFiles({"a.bmp"});
  ui.lpf1 = 3;
  // The first filter runs here with 3. The 7 set afterwards is not used by any step that follows,
  // so a report that read the settings at the end would wrongly say 7. lpf2 and prah are set
  // before the steps that take them and so appear as set.
  pipeline.lowPassFilter1();
  ui.lpf1 = 7;
  ui.lpf2 = 2;
  ui.prah = 35;
  pipeline.gradient();
  pipeline.lowPassFilter2();
  pipeline.thresholdAndIdentify();
  pipeline.edgeLinesAndWidth();
  const FileReport report = reportOfFile(fibre, pipeline, std::nullopt, false);
  EXPECT_EQ(report.parameters.lpf1, 3.0);
  EXPECT_EQ(report.parameters.lpf2, 2.0);
  EXPECT_EQ(report.parameters.prah, 35);
}

// orientation_deg is the fibre's direction as the picture is seen, whatever the lines' angle
// to each other: a fibre drawn going down to the right by 6 degrees points at 174.
TEST(CliCsv, OrientationIsTheFibresDirectionAsSeen) {
  test::TempDir dir;
  for (const double angle : {0.0, 6.0, -8.0, 15.0}) {
    samples::FibreLayout layout{.width = 500, .height = 400, .angleDegrees = angle, .fibreWidth = 80.0,
                                .axisX = 250, .axisY = 200, .edgeBlur = 3, .noise = 4, .seed = 5};
    const std::vector<std::uint8_t> bgr = samples::drawFibre(layout);
    const std::string file = dir.file("drawn.bmp");
    writeBmp24File(file, layout.width, layout.height, bgr.data());
    const CliResult result = runWith({"--csv", "-", file});
    ASSERT_EQ(result.status, 0) << angle << result.err;
    // Rows count downwards in a picture, so a drawn angle above 0 falls to the right, while the
    // orientation is counted the other way round and kept from 0 to 180. So 6 becomes 174, 15
    // becomes 165, -8 becomes 8 and 0 stays 0.
    const double seen = angle > 0.0 ? 180.0 - angle : -angle;
    EXPECT_NEAR(std::stod(fieldOf(parseCsv(result.out), 1, "orientation_deg")), seen, 0.2) << angle;
  }
}

// For a spreadsheet in a Czech locale: ";" between fields, a decimal comma, CR LF and a UTF-8
// byte-order mark; read back by those rules it is the plain table, numbers with a comma.
TEST(CliCsv, ExcelCsStyleReadsBackAsThePlainTable) {
  test::TempDir dir;
  const std::string stem = test::namesMayHoldQuotesAndLineBreaks ? "x; \"y\"" : "x; y";
  const std::string fibre = writeFibre(dir, stem + ".bmp", 3);
  FileReport advised;
  advised.path = "=b.bmp";
  advised.status = FileStatus::Refused;
  advised.advice = Advice{4.0, 30, 40.25f};
  // Both runs get these same arguments and differ only in style and file, so any difference
  // between the tables comes from the style. The missing picture adds a row with many empty
  // fields.
  const std::vector<std::string> args{"--scale", "0.5", fibre, dir.file("missing.bmp")};
  std::vector<std::string> plainArgs = args, czechArgs = args;
  plainArgs.insert(plainArgs.begin(), {"--csv", dir.file("plain.csv")});
  czechArgs.insert(czechArgs.begin(), {"--csv-style", "excel-cs", "--csv", dir.file("cs.csv")});
  EXPECT_EQ(runWith(plainArgs).status, 1);
  EXPECT_EQ(runWith(czechArgs).status, 1);

  const std::string czech = test::contentOf(dir.file("cs.csv"));
  ASSERT_TRUE(czech.starts_with("\xEF\xBB\xBFpath;status;message;width_px;")) << czech.substr(0, 40);
  // The header and two rows. The count works because this name holds no line break, unlike the one
  // in the quoting test.
  EXPECT_EQ(std::count(czech.begin(), czech.end(), '\n'), 3);
  EXPECT_EQ(czech.find("\r\n", czech.size() - 2), czech.size() - 2);
  std::size_t lineEnds = 0;
  for (std::size_t at = czech.find('\n'); at != std::string::npos; at = czech.find('\n', at + 1))
    lineEnds += czech[at - 1] == '\r';
  // Each of the three line feeds has a CR before it. Looking at the byte before is possible
  // because the byte-order mark already puts three bytes in front of the first line.
  EXPECT_EQ(lineEnds, 3u);
  const auto plain = parseCsv(test::contentOf(dir.file("plain.csv")));
  const auto rows = parseCsv(czech.substr(3), ';');
  ASSERT_EQ(rows.size(), plain.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), plain[r].size()) << r;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      std::string withPoint = rows[r][c];
      // Only numbers change their comma to a point. The header and the first three columns, path,
      // status and message, are text and must agree as they are.
      if (r > 0 && c > 2) std::replace(withPoint.begin(), withPoint.end(), ',', '.');
      EXPECT_EQ(withPoint, plain[r][c]) << rows[0][c];
    }
  }
  EXPECT_EQ(fieldOf(rows, 1, "path"), fibre);
  // Seed 3 draws a level fibre, as 3 % 7 - 3 is 0, and makes it 43 pixels wide. At a scale of 0.5
  // the expected width is 21.5, written with a comma.
  EXPECT_EQ(fieldOf(rows, 1, "width_um"), "21,5") << czech;

  // A field holding ";" is quoted, a guarded name keeps its apostrophe.
  std::ostringstream row;
  writeCsvRow(row, advised, {.dialect = CsvStyle::Dialect::ExcelCs});
  // The row is written on its own, without a header, so the header of the run's table is put
  // before it to find its fields by name.
  const std::vector<std::vector<std::string>> advisedRows{rows[0], parseCsv(row.str(), ';').at(0)};
  EXPECT_EQ(fieldOf(advisedRows, 1, "path"), "'=b.bmp");
  EXPECT_EQ(fieldOf(advisedRows, 1, "advice"), "lpf1=4;prah=30");
  EXPECT_EQ(fieldOf(advisedRows, 1, "advice_width_px"), "40,25");

  const CliResult wrong = runWith({"--csv-style", "excel", fibre});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--csv-style: 'excel' is neither plain nor excel-cs"), std::string::npos) << wrong.err;
}

TEST(CliJobs, FourJobsGiveTheSameLogTableAndOverlaysAsOne) {
  test::TempDir dir;
  std::vector<std::string> args;
  for (std::uint64_t seed = 1; seed <= 6; ++seed)
    args.push_back(writeFibre(dir, "fibre" + std::to_string(seed) + ".bmp", seed));
  // After both insertions the order is fibre1, fibre2, tiny, fibre3, missing, then the rest. The
  // two pictures that give no width lie between ones that do, so with four jobs a later picture
  // may finish before an earlier one and the output must still keep this order.
  args.insert(args.begin() + 2, dir.writeBmp("tiny.bmp", test::TestPicture(50, 50)));
  args.insert(args.begin() + 4, dir.file("missing.bmp"));

  // The number of jobs goes into the names of table and overlay folder, so the second run does not
  // write over the first one's files before they are compared.
  const auto runWithJobs = [&](const std::string& jobs) {
    std::vector<std::string> all = {"--jobs", jobs, "--csv", dir.file("jobs" + jobs + ".csv"),
                                    "--overlay", dir.file("overlays" + jobs), "--summary"};
    all.insert(all.end(), args.begin(), args.end());
    return runWith(all);
  };
  const CliResult one = runWithJobs("1");
  const CliResult four = runWithJobs("4");
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(four.status, one.status);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.err, one.err);
  EXPECT_EQ(test::contentOf(dir.file("jobs4.csv")), test::contentOf(dir.file("jobs1.csv")));
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const std::string name = "/fibre" + std::to_string(seed) + ".png";
    const std::string overlay = test::contentOf(dir.file("overlays1") + name);
    // Rules out that two empty contents pass as equal in the next line.
    EXPECT_FALSE(overlay.empty()) << name;
    EXPECT_EQ(test::contentOf(dir.file("overlays4") + name), overlay) << name;
  }
}

TEST(CliOverlay, PaintsTheFittedLinesRedAndNeverOverwritesAnInput) {
  test::TempDir dir;
  const std::string fibre = writeFibre(dir, "fibre.bmp", 5);
  const CliResult result = runWith({"--overlay", dir.file("out"), "--csv", "-", fibre});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto row = parseCsv(result.out).at(1);
  // a holds the slopes and b the offsets, of the upper line first and the lower one second:
  // columns 7 and 9, then 8 and 10.
  const float a[2] = {std::strtof(row[7].c_str(), nullptr), std::strtof(row[9].c_str(), nullptr)};
  const float b[2] = {std::strtof(row[8].c_str(), nullptr), std::strtof(row[10].c_str(), nullptr)};

  const std::string bytes = test::contentOf(dir.file("out/fibre.png"));
  const test::PngPicture png = test::readWrittenPng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_EQ(png.width, 200);
  ASSERT_EQ(png.height, 150);
  // The bytes of a pixel are in the order blue, green, red, and a row is 200 pixels without
  // padding, so pure red is 0, 0, 255.
  const auto isRed = [&](int x, int y) {
    const std::uint8_t* p = png.bgr.data() + (std::size_t(y) * 200 + std::size_t(x)) * 3;
    return p[0] == 0 && p[1] == 0 && p[2] == 255;
  };
  int redPixels = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) redPixels += isRed(x, y) ? 1 : 0;
  for (int line = 0; line < 2; ++line)
    for (int x = 0; x < 200; ++x) {
      // The row where the fitted line y = a x + b passes column x, rounded to the nearest pixel.
      // The overlay must have painted that pixel in all 200 columns for both lines.
      const int y = int(std::nearbyint(float(x) * a[line] + b[line]));
      EXPECT_TRUE(isRed(x, y)) << "line " << line << " at " << x << "," << y;
    }
  // The two lines and the width segment between them, nothing else.
  EXPECT_LT(redPixels, 2 * 200 + 60);
  EXPECT_FALSE(isRed(5, 5));

  // A BMP that carries a .png name would be its own overlay's name: refused before any work.
  const std::string input = dir.file("out/odd.png");
  std::filesystem::copy_file(fibre, input);
  const CliResult clash = runWith({"--overlay", dir.file("out"), input});
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(clash.err.substr(0, clash.err.find('\n')),
            "merovac-cli: --overlay: " + input + " would overwrite the picture " + input);
  EXPECT_EQ(test::contentOf(input), test::contentOf(fibre));
}

// The noisy sample's width is far off: the summary counts it as suspect and leaves it out of
// the ok statistics, the table says so, and its overlay carries a caption strip.
TEST(CliSuspect, IsCountedCaptionedAndLeftOutOfTheOkStatistics) {
  test::TempDir dir;
  const std::string samples = std::string(MEROVAC_SOURCE_DIR) + "/samples";
  const std::string noisy = samples + "/fibre_noisy_w40.bmp";
  const std::string good = samples + "/fibre_3deg_w80.bmp";
  const CliResult result =
      runWith({"--summary", "--csv", "-", "--overlay", dir.file("out"), noisy, good});
  // A suspect width is still a measurement and does not change the status of the run.
  EXPECT_EQ(result.status, 0) << result.err;
  const auto rows = parseCsv(result.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][14], "suspect");
  EXPECT_EQ(rows[2][14], "ok");
  EXPECT_EQ(result.err.substr(0, result.err.find("\nwidth")),
            "Merovac " + std::string(versionText()) + "\npictures: 2, measured 2 (suspect 1), refused 0, failed 0");
  // Only one width is ok, so the mean of the ok line is that width. The table writes it with as
  // many digits as it needs and the summary rounds it, so just the first two digits are compared.
  const std::string okLine = "width in pixels, ok only: mean " + rows[2][3].substr(0, 2);
  EXPECT_NE(result.err.find(okLine), std::string::npos) << result.err;

  const auto overlay = [&](const char* name) {
    const std::string bytes = test::contentOf(dir.file(std::string("out/") + name));
    return test::readWrittenPng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  };
  const test::PngPicture captioned = overlay("fibre_noisy_w40.png");
  EXPECT_EQ(captioned.width, 800);
  EXPECT_GT(captioned.height, 600);
  // The last pixel of the last row. The caption strip is added below the picture, which is why the
  // height grows and this corner has the strip's dark red, in the order blue, green, red. The ok
  // sample below keeps its height of 480.
  const std::uint8_t* corner = captioned.bgr.data() + (std::size_t(captioned.height) * 800 - 1) * 3;
  EXPECT_EQ(std::vector<std::uint8_t>(corner, corner + 3), (std::vector<std::uint8_t>{0, 0, 150}));
  EXPECT_EQ(overlay("fibre_3deg_w80.png").height, 480);
}

// A device is no file to write: refused before any picture is measured, as a usage error.
TEST(CliOutputs, RefusesADeviceBeforeMeasuring) {
  test::TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
#ifdef _WIN32
  // Windows takes these names for devices in any folder and with any extension.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--csv", "NUL"}, {"--report", "NUL"}, {"--csv", "aux.csv"}, {"--csv", dir.file("con.CSV")},
      {"--report", dir.file("Lpt1.html")}, {"--overlay", dir.file("com2")}, {"--csv", dir.file("nul .txt")}};
#else
  const std::vector<std::pair<std::string, std::string>> cases = {{"--csv", "/dev/null"},
                                                                  {"--report", "/dev/null"}};
#endif
  for (const auto& [option, path] : cases) {
    const CliResult result = runWith({option, path, picture});
    EXPECT_EQ(result.status, 2) << path;
    EXPECT_TRUE(result.err.starts_with("merovac-cli: " + option + ": Unable to create file \""))
        << result.err;
    EXPECT_EQ(result.out, "") << path;
  }
  // Nothing but the input is left in the folder, so a refusal does not leave a file or an overlay
  // folder behind. Standard output is empty too, as the log had not begun.
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"a.bmp"});
}

// Standard output that takes nothing (a full disk behind > file): the run says so and ends
// with status 3, as for any output that could not be written.
TEST(CliOutputs, AFailingStandardOutputEndsWithStatusThree) {
  // The stream buffer has no room of its own, so writing a character calls overflow, which reports
  // failure, and the stream goes bad at once, much as with a full disk.
  struct Refusing : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  } refusing;
  std::ostream out(&refusing);
  std::ostringstream err;
  test::TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  // The message names the output that went there.
  for (const auto& [args, message] :
       {std::pair{std::vector<std::string>{picture}, "Unable to write to standard output"},
        {{"--csv", "-", picture}, "--csv -: Unable to write to standard output"},
        {{"--report", "-", picture}, "--report -: Unable to write to standard output"}}) {
    // The stream stays bad after a failed write and would carry the failure into the next pass.
    // clear lets each case begin with a working stream and fail by its own writing.
    out.clear();
    err.str("");
    // Calls runCli itself, because runWith collects the output in a string stream, which would
    // take it all.
    EXPECT_EQ(runCli(args, point, out, err), 3) << message;
    EXPECT_EQ(err.str(), std::string("merovac-cli: ") + message + "\n");
  }
}

TEST(CliReport, WritesOnePageOfTheRunOrRefusesBeforeMeasuring) {
  test::TempDir dir;
  const std::string a = writeFibre(dir, "a.bmp", 1);
  const std::string b = writeFibre(dir, "b.bmp", 2);
  const std::string page = dir.file("r.html");
  // The missing file stands between the two good ones and two jobs work on them, so the checks
  // below also show that the page keeps the order of the arguments.
  const CliResult result = runWith({"--report", page, "--jobs", "2", a, dir.file("missing.bmp"), b});
  EXPECT_EQ(result.status, 1);
  const std::string html = test::contentOf(page);
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  // The searched text leaves the class attribute open, so a row with further classes after
  // "measured" is counted too. Each of the two measured pictures also brings one embedded image,
  // the failed one none.
  EXPECT_EQ(count("<tr class=\"measured"), 2u);
  EXPECT_EQ(count("<tr class=\"failed"), 1u);
  EXPECT_EQ(count("data:image/png;base64,"), 2u);
  EXPECT_LT(html.find(">a.bmp<"), html.find(">missing.bmp<"));
  EXPECT_LT(html.find(">missing.bmp<"), html.find(">b.bmp<"));

  const struct {
    std::string report;
    std::string message;
    // The system's wording differs between platforms, so after the fixed part of the message only
    // some text longer than ": " is asked for. The overwriting refusal has no cause and must match
    // in full.
    bool withCause;  // as the system words it, after ": "
  } refusals[] = {
      {dir.file("no/such/folder/r.html"),
       "merovac-cli: --report: Unable to create file \"" + dir.file("no/such/folder/r.html") + "\"",
       true},
      {a, "merovac-cli: --report: " + a + " would overwrite the picture " + a, false},
  };
  for (const auto& refusal : refusals) {
    const CliResult refused = runWith({"--report", refusal.report, a});
    EXPECT_EQ(refused.status, 2) << refusal.report;
    EXPECT_EQ(refused.out, "") << refusal.report;
    const std::string line = refused.err.substr(0, refused.err.find('\n'));
    EXPECT_EQ(line.substr(0, refusal.message.size()), refusal.message);
    if (refusal.withCause)
      EXPECT_GT(line.size(), refusal.message.size() + 2) << line;
    else
      EXPECT_EQ(line, refusal.message);
  }
  EXPECT_EQ(test::contentOf(a).substr(0, 2), "BM");
}

TEST(CliFilesFrom, ReadsAListOfFilesAndFoldersAfterTheArgumentsAndCanLeaveTheHeaderOut) {
  test::TempDir dir;
  const std::string a = writeFibre(dir, "a.bmp", 1);
  std::filesystem::create_directory(dir.file("folder"));
  writeFibre(dir, "folder/b.bmp", 2);
  const std::string c = writeFibre(dir, "c.bmp", 3);
  // CR LF line ends, an empty line and no line feed after the last name.
  std::ofstream(dir.file("list.txt"), std::ios::binary) << dir.file("folder") << "\r\n\r\n" << a;
  // The file on the command line comes first although it stands after --files-from. The list
  // follows in its own order, with the folder replaced by the picture in it, and the empty line
  // names nothing. Without the header the first row is already a picture.
  const CliResult listed = runWith({"--csv", "-", "--no-header", "--files-from", dir.file("list.txt"), c});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const auto rows = parseCsv(listed.out);
  ASSERT_EQ(rows.size(), 3u) << listed.out;
  EXPECT_EQ(rows[0][0], c);
  EXPECT_EQ(rows[1][0], dir.file("folder/b.bmp"));
  EXPECT_EQ(rows[2][0], a);

  // NUL-ended names, with an empty one in the middle that must be skipped. The log then has to
  // equal that of a run that names c and a directly.
  std::ofstream(dir.file("zero_ended.txt"), std::ios::binary) << c << '\0' << '\0' << a << '\0';
  const CliResult nul = runWith({"--null", "--files-from", dir.file("zero_ended.txt")});
  EXPECT_EQ(nul.out, runWith({c, a}).out);

  const struct {
    std::vector<std::string> args;
    std::string message;
  } refusals[] = {
      {{"--files-from", dir.file("missing.txt")}, "--files-from: cannot read " + dir.file("missing.txt")},
      {{"--null", a}, "--null needs --files-from"},
      {{"--no-header", a}, "--no-header needs --csv"},
  };
  for (const auto& r : refusals) {
    const CliResult refused = runWith(r.args);
    EXPECT_EQ(refused.status, 2) << r.message;
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "merovac-cli: " + r.message);
  }
}

// "-" sends the report or the workbook to stdout as it does the table, in place of the log;
// one output at most can be there, and no workbook goes to a terminal.
TEST(CliStandardOutput, TakesTheReportOrTheWorkbookAndOnlyOneOutput) {
  test::TempDir dir;
  const std::string a = writeFibre(dir, "a.bmp", 1);
  const std::string page = dir.file("r.html");
  ASSERT_EQ(runWith({"--report", page, a}).status, 0);
  const CliResult report = runWith({"--report", "-", a});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.out, test::contentOf(page));
  // "-" means standard output here, and the run must not have made a file of that name in the
  // working folder.
  EXPECT_FALSE(std::filesystem::exists("-"));
  const std::string book = dir.file("t.xlsx");
  ASSERT_EQ(runWith({"--xlsx", book, a}).status, 0);
  const CliResult workbook = runWith({"--xlsx", "-", a});
  EXPECT_EQ(workbook.status, 0) << workbook.err;
  // A workbook is a ZIP archive, which begins with the letters PK. Finding them at the very start
  // shows that no log line got into the output before it.
  EXPECT_EQ(workbook.out.substr(0, 2), "PK");
  EXPECT_EQ(workbook.out.size(), test::contentOf(book).size());
  const CliResult terminal = runWith({"--xlsx", "-", a}, point, false, true);
  EXPECT_EQ(terminal.status, 2);
  EXPECT_EQ(terminal.out, "");
  EXPECT_EQ(terminal.err.substr(0, terminal.err.find('\n')),
            "merovac-cli: --xlsx -: a workbook is not written to a terminal; redirect standard output");

  // The message names the outputs in a fixed order, table, report, workbook. In the last case
  // --xlsx is given first, and the message still begins with --csv.
  for (const auto& [args, message] :
       {std::pair{std::vector<std::string>{"--csv", "-", "--report", "-"},
                  "--csv - and --report - would both write to standard output"},
        {{"--report", "-", "--xlsx", "-"}, "--report - and --xlsx - would both write to standard output"},
        {{"--xlsx=-", "--csv=-"}, "--csv - and --xlsx - would both write to standard output"}}) {
    std::vector<std::string> withPicture = args;
    withPicture.push_back(a);
    const CliResult refused = runWith(withPicture);
    EXPECT_EQ(refused.status, 2) << message;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), std::string("merovac-cli: ") + message);
  }
}

// A table of earlier results that a resumed run reads may be rewritten by its own output, and
// by no other.
TEST(CheckOutputs, AnInputMayBeRewrittenOnlyByTheOutputItAllows) {
  test::TempDir dir;
  const std::string table = dir.file("done.csv");
  test::putFile(table, "path\n");
  // The third member names the one option that may write over this input. The second is the
  // wording used when some other output is refused, as the expected message below shows.
  const std::vector<Input> inputs = {{table, "the table of earlier results", "--csv"}};
  EXPECT_NO_THROW(checkOutputs(inputs, {{"--csv", table, "the table of --csv"}}));
  // Gives back the refusal's text, or a marker when the outputs were accepted, so that both
  // outcomes can be compared as strings.
  const auto refusal = [&](const std::vector<Output>& outputs) {
    try {
      checkOutputs(inputs, outputs);
    } catch (const UsageError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  EXPECT_EQ(refusal({{"--report", table, "the report of --report"}}),
            "--report: " + table + " would overwrite the table of earlier results");
  // Once the table's output has it, no second output may write it too.
  EXPECT_EQ(refusal({{"--csv", table, "the table of --csv"}, {"--xlsx", table, "the workbook of --xlsx"}}),
            "--xlsx: " + table + " would overwrite the table of --csv");
}

// Several lists are read one after the other, in the order given, after the arguments.
TEST(CliFilesFrom, ReadsSeveralListsInTheirOrder) {
  test::TempDir dir;
  const std::string a = writeFibre(dir, "a.bmp", 1);
  const std::string b = writeFibre(dir, "b.bmp", 2);
  const std::string c = writeFibre(dir, "c.bmp", 3);
  std::ofstream(dir.file("first.txt"), std::ios::binary) << b << "\n" << a << "\n";
  std::ofstream(dir.file("second.txt"), std::ios::binary) << a << "\n" << c << "\n";
  // c comes first as a plain argument, then second.txt with a and c, then first.txt with b and a.
  // The lists follow the command line and not their names, and a picture named twice is measured
  // twice.
  const CliResult listed = runWith({"--csv", "-", "--files-from", dir.file("second.txt"), c,
                                    "--files-from", dir.file("first.txt")});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> paths;
  for (const auto& row : parseCsv(listed.out)) paths.push_back(row[0]);
  EXPECT_EQ(paths, (std::vector<std::string>{"path", c, a, c, b, a}));

  const CliResult twice = runWith({"--files-from", "-", "--files-from", "-"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
            "merovac-cli: --files-from - is given twice: standard input can be read once");
}

// How a list's bytes become names: byte-order marks, UTF-16, NUL bytes, and where names are
// text (Windows) bytes that are no UTF-8.
TEST(CliFilesFrom, ReadsUtf8AndUtf16ListsAndRefusesWhatWouldNameAnotherFile) {
  // The length is given because the text is full of NUL bytes and would otherwise end at the
  // first. The 16 bytes are "a.b", CR LF and two characters, the second a surrogate pair (D83D
  // DE00) that must become the four UTF-8 bytes F0 9F 98 80. The other text has the high byte
  // first.
  const std::string utf16le = std::string("\xFF\xFE") + std::string("a\0.\0b\0\r\0\n\0\x0D\x01\x3D\xD8\x00\xDE", 16);
  const std::string utf16be = std::string("\xFE\xFF") + std::string("\0a\0\n\x01\x0D", 6);
  // The three UTF-16 refusals are an odd number of bytes, a low surrogate alone and a high
  // surrogate without its partner. nullSeparated changes how a message counts, by name and not by
  // line. namesMustBeUtf8 is passed in and not taken from the platform, so both behaviours can be
  // tested on any system.
  const struct {
    std::string bytes;
    bool nullSeparated;
    bool namesMustBeUtf8;
    std::vector<std::string> names;  // or the error
    std::string error;
  } cases[] = {
      {"\xEF\xBB\xBF" "a.bmp\r\nb.bmp\n", false, false, {"a.bmp", "b.bmp"}, ""},
      {"\xEF\xBB\xBF" "a.bmp\r\nb.bmp\n", false, true, {"a.bmp", "b.bmp"}, ""},
      // A mark anywhere but at the start is part of the name.
      {"a.bmp\n\xEF\xBB\xBF" "b.bmp", false, false, {"a.bmp", "\xEF\xBB\xBF" "b.bmp"}, ""},
      {utf16le, false, false, {"a.b", "\xC4\x8D\xF0\x9F\x98\x80"}, ""},
      {utf16be, false, true, {"a", "\xC4\x8D"}, ""},
      {std::string("\xFF\xFEx\0y\0\0\0z\0", 10), true, false, {"xy", "z"}, ""},
      {std::string("\xFF\xFE" "a", 3), false, false, {}, "--files-from: l.txt is not well-formed UTF-16"},
      {std::string("\xFF\xFE\x00\xDC", 4), false, false, {}, "--files-from: l.txt is not well-formed UTF-16"},
      {std::string("\xFF\xFE\x00\xD8" "a\0", 6), false, false, {}, "--files-from: l.txt is not well-formed UTF-16"},
      {std::string("ok.bmp\na.png\0.bmp\n", 18), false, false, {},
       "--files-from: l.txt: line 2 holds a NUL byte: use --null for a list of NUL-ended names"},
      // UTF-16 without its mark.
      {std::string("a\0.\0b\0\n\0", 8), false, false, {},
       "--files-from: l.txt: line 1 holds a NUL byte: use --null for a list of NUL-ended names"},
      // On Linux a name is bytes; on Windows a list in the ANSI code page is refused.
      {"ok.bmp\nJi\xF8\xED.bmp\n", false, false, {"ok.bmp", "Ji\xF8\xED.bmp"}, ""},
      {"ok.bmp\nJi\xF8\xED.bmp\n", false, true, {},
       "--files-from: l.txt: line 2 is not UTF-8: save the list as UTF-8"},
      {std::string("a\0Ji\xF8\0", 6), true, true, {}, "--files-from: l.txt: name 2 is not UTF-8: save the list as UTF-8"},
  };
  for (const auto& c : cases) {
    // A case expects either names or an error. If the call returns, the names must match and the
    // expected error must be empty; if it throws, only the message counts.
    try {
      EXPECT_EQ(namesInList(c.bytes, "l.txt", c.nullSeparated, c.namesMustBeUtf8), c.names) << c.bytes;
      EXPECT_EQ(c.error, "") << c.bytes;
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.error) << c.bytes;
    }
  }

  // The whole run is refused before any picture is measured.
  test::TempDir dir;
  const std::string a = writeFibre(dir, "a.bmp", 1);
  // A reader that stopped at the NUL byte would take this line for the existing a.bmp and measure
  // it, although the list says something else. So the line is refused, and neither of the two
  // output folders may have been made.
  std::ofstream(dir.file("list.txt"), std::ios::binary) << a << '\0' << ".bmp\n";
  const CliResult refused = runWith({"--overlay", dir.file("oo"), "--roi", dir.file("oo"),
                                     "--files-from", dir.file("list.txt")});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
            "merovac-cli: --files-from: " + dir.file("list.txt") +
                ": line 1 holds a NUL byte: use --null for a list of NUL-ended names");
  EXPECT_FALSE(std::filesystem::exists(dir.file("oo")));
}

TEST(CliBin, AveragesEachBlockToTheNearestByteHalvesToEvenAndDropsWhatIsLeftOver) {
  // Green of each 2 x 2 block, and its mean: 0.25, 0.5, 0.75, 1.5; a ninth column left over.
  const std::uint8_t top[9] = {0, 0, 1, 1, 1, 1, 3, 3, 99};
  const std::uint8_t bottom[9] = {1, 0, 0, 0, 1, 0, 0, 0, 99};
  // Nine by three leaves over a column and also a row: 9 / 2 is 4 and 3 / 2 is 1. The loop fills
  // the green byte of the first two rows, and rows follow each other without padding, so the
  // second begins at pixel 9.
  test::TestPicture picture(9, 3);
  for (int x = 0; x < 9; ++x) {
    picture.bgr[std::size_t(x) * 3 + 1] = top[x];
    picture.bgr[std::size_t(9 + x) * 3 + 1] = bottom[x];
  }
  test::TempDir dir;
  PictureFileReader reader(2);
  ByteBuffer bytes;
  DecodedPicture binned;
  const PictureSize size = reader.read(dir.writeBmp("blocks.bmp", picture), MaxPictureSide, bytes, binned);
  EXPECT_EQ(size.width, 4);
  EXPECT_EQ(size.height, 1);
  // The reader returns the binned size but remembers that of the file, which is 9 wide and not 4.
  EXPECT_EQ(reader.lastFacts().fileSize.width, 9);
  ASSERT_EQ(binned.pixels.size(), 4u * 3);
  // The sums are 1, 2, 3 and 6 over four pixels. 0.25 goes down to 0 and 0.75 up to 1; the halves
  // go to the even neighbour, 0.5 to 0 and 1.5 to 2. Rounding halves up would give 1 for the
  // second block.
  const std::uint8_t expected[4] = {0, 0, 1, 2};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(int(binned.pixels[std::size_t(x) * 3 + 1]), int(expected[x])) << x;
}

TEST(CliBin, MeasuresAFrameTooLargeForTheChainAndOtherwiseSaysWhichBinFits) {
  test::TempDir dir;
  // A 3200 x 2400 frame of a fibre 400 pixels wide: 200 binned pixels at --bin 2.
  const samples::FibreLayout layout{.width = 3200, .height = 2400, .angleDegrees = 3.0, .fibreWidth = 400.0,
                                    .axisX = 1600, .axisY = 1200, .edgeBlur = 8, .noise = 6, .seed = 7};
  const std::vector<std::uint8_t> bgr = samples::drawFibre(layout);
  const std::string big = dir.file("big.bmp");
  writeBmp24File(big, layout.width, layout.height, bgr.data());

  // Refused as before, with a line of advice on stderr.
  const CliResult refused = runWith({big});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "big\nPříliš velká šířka!\nPříliš velká výška!\n");
  EXPECT_EQ(refused.err, big + ": 3200 x 2400 pixels: --bin 2 would fit it\n");

  for (const int k : {2, 3}) {
    const CliResult result = runWith({"--bin", std::to_string(k), "--scale", "0.5", "--csv", "-", big});
    EXPECT_EQ(result.status, 0) << k << result.err;
    const auto rows = parseCsv(result.out);
    ASSERT_EQ(rows.size(), 2u) << k;
    const std::vector<std::string>& row = rows[1];
    EXPECT_EQ(row[1], "measured") << k;
    const float width = std::stof(row[3]);
    EXPECT_NEAR(width, 400.0 / k, 1.0) << k;
    // The scale belongs to the file's own pixels, and a binned pixel is k of them wide. At --bin 2
    // a width near 200 is multiplied by 2 * 0.5 and stays near 200 micrometres; at 3 about 133.3
    // is multiplied by 1.5. The factors are combined first, since the text must match to the last
    // digit. The scale column keeps the 0.5 that was given.
    EXPECT_EQ(row[4], roundTripText(double(width) * (k * 0.5))) << k;
    EXPECT_EQ(fieldOf(rows, 1, "bin"), std::to_string(k));
    EXPECT_EQ(fieldOf(rows, 1, "scale_um_per_px"), "0.5");
  }
}

// The two ends of an ImageJ line selection.
std::array<float, 4> lineEnds(const std::string& roi) {
  EXPECT_EQ(roi.substr(0, 4), "Iout");
  EXPECT_EQ(int(roi.at(6)), 3) << "a line";
  std::array<float, 4> ends{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) bits = bits << 8 | std::uint8_t(roi.at(18 + 4 * i + b));
    std::memcpy(&ends[i], &bits, 4);
  }
  return ends;
}

// The lines lie on the drawn edges in the original's pixels (ImageJ's: pixel (i, j) covers
// [i, i + 1) x [j, j + 1)), at every bin factor, and the width segment joins them.
TEST(CliRoi, WritesTheLinesOnTheDrawnEdgesAsImageJSelectionsInTheOriginalsPixels) {
  test::TempDir dir;
  samples::FibreLayout layout{.width = 600, .height = 420, .angleDegrees = 6.0, .fibreWidth = 120.0,
                              .axisX = 300, .axisY = 210, .edgeBlur = 4, .noise = 5, .seed = 11};
  const std::vector<std::uint8_t> bgr = samples::drawFibre(layout);
  writeBmp24File(dir.file("slanted.bmp"), layout.width, layout.height, bgr.data());
  // The drawing's edge on side `side` (-1 upper, 1 lower) at ImageJ's x: the drawing puts its
  // axis in coordinates from the top left pixel's centre, half a pixel off ImageJ's.
  const double angle = layout.angleDegrees * std::numbers::pi / 180.0;
  // Points on an edge lie half the fibre's width from the axis, measured at right angles to it;
  // solving that for y gives the division by the cosine. At x = 300.5, the axis point, the edges
  // are at 210.5 less and plus 60 / cos 6°, about 150.17 and 270.83.
  const auto drawnEdge = [&](int side, double x) {
    return 0.5 + layout.axisY +
           (side * layout.fibreWidth / 2 + (x - 0.5 - layout.axisX) * std::sin(angle)) / std::cos(angle);
  };
  for (const int k : {1, 2, 3}) {
    const std::string rois = dir.file("rois" + std::to_string(k));
    std::vector<std::string> args = {"--roi", rois, "--csv", "-", dir.file("slanted.bmp")};
    // Factor 1 is tested by leaving the option out, so the default has to behave as a factor of
    // one.
    if (k > 1) args.insert(args.begin(), {"--bin", std::to_string(k)});
    const CliResult result = runWith(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto rows = parseCsv(result.out);
    const auto figure = [&](const char* name) { return std::stod(fieldOf(rows, 1, name)); };
    const double width = figure("width_px");
    const std::string zip = test::contentOf(rois + "/slanted.zip");
    const auto entries = test::unzipped({zip.begin(), zip.end()});
    ASSERT_EQ(entries.size(), 3u);
    // The fitted line y = a x + b through gradient cells, each the rise between two pixel
    // centres, at k * (cell + 1) in the original's pixels.
    const auto onLine = [&](double a, double b, float x, float y) {
      const double cellX = x / k - 1.0;
      EXPECT_NEAR(y, k * (a * cellX + b + 1.0), 1e-3) << k;
    };
    for (const auto& [name, slope, offset, side] :
         {std::tuple{"upper.roi", "upper_slope", "upper_offset", -1},
          std::tuple{"lower.roi", "lower_slope", "lower_offset", 1}}) {
      const std::array<float, 4> ends = lineEnds(entries.at(name));
      // The lines run from cell 0, which lies at x = k, to the right end of the last whole block,
      // 600 / k * k. The division is one of integers; 600 is a multiple of all three factors, so
      // the end is 600 each time.
      EXPECT_FLOAT_EQ(ends[0], 1.0f * k) << name;
      EXPECT_FLOAT_EQ(ends[2], float(layout.width / k * k)) << name;
      onLine(figure(slope), figure(offset), ends[0], ends[1]);
      onLine(figure(slope), figure(offset), ends[2], ends[3]);
      for (const std::size_t end : {0u, 2u})
        EXPECT_NEAR(ends[end + 1], drawnEdge(side, ends[end]), 0.15 * k) << name << " bin " << k;
    }
    // The width segment runs from the upper line in the middle column to the lower line, as
    // long as the width in the original's pixels.
    const std::array<float, 4> segment = lineEnds(entries.at("width.roi"));
    // The segment starts in the middle cell, half the binned width, turned into the original's
    // pixels as above: 301 at bin 1, 302 at bin 2 and 303 at bin 3.
    EXPECT_NEAR(segment[0], k * (layout.width / k * 0.5 + 1.0), 1e-3);
    onLine(figure("upper_slope"), figure("upper_offset"), segment[0], segment[1]);
    onLine(figure("lower_slope"), figure("lower_offset"), segment[2], segment[3]);
    EXPECT_NEAR(std::hypot(segment[2] - segment[0], segment[3] - segment[1]), k * width, 1e-3 * k * width);
    EXPECT_NEAR(k * width, 120.0, 2.0);
  }
}

// The workbook holds the run's table; an output it would overwrite is refused before measuring.
TEST(CliXlsx, WritesTheTableAsAWorkbookOrRefusesBeforeMeasuring) {
  test::TempDir dir;
  const std::string a = writeFibre(dir, "a.bmp", 1);
  const std::string book = dir.file("v.xlsx");
  const CliResult result = runWith({"--xlsx", book, "--scale", "0.5", a, dir.file("missing.bmp")});
  EXPECT_EQ(result.status, 1);
  const std::string bytes = test::contentOf(book);
  const std::map<std::string, std::string> members = test::unzipped({bytes.begin(), bytes.end()});
  const std::string& strings = members.at("xl/sharedStrings.xml");
  EXPECT_NE(strings.find(">" + a + "<"), std::string::npos);
  EXPECT_NE(strings.find(">measured<"), std::string::npos);
  EXPECT_NE(strings.find(">failed<"), std::string::npos);
  EXPECT_NE(members.at("xl/worksheets/sheet1.xml").find("<v>"), std::string::npos);

  // Two ways to overwrite something: the workbook on the picture itself, and the workbook on the
  // file that --csv is to write in the same run. The picture must still begin with BM afterwards.
  for (const std::string& target : {a, book}) {
    const CliResult refused = runWith({"--xlsx", target, "--csv", book, a});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("would overwrite"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(test::contentOf(a).substr(0, 2), "BM");
}

TEST(CliSummary, GivesTheCountsAndTheStatisticsOfTheWidths) {
  // Unsorted on purpose, since the median needs the order 1, 2, 3, 10 and is the mean of the
  // middle two, 2.5. The squared distances from the mean 4 add up to 50 and are divided by 3, one
  // less than the count. For that reason a single width has no standard deviation.
  const WidthStatistics s = statisticsOf({3.0, 1.0, 10.0, 2.0});
  EXPECT_EQ(s.mean, 4.0);
  EXPECT_EQ(s.median, 2.5);
  EXPECT_DOUBLE_EQ(*s.standardDeviation, std::sqrt(50.0 / 3.0));
  EXPECT_EQ(s.minimum, 1.0);
  EXPECT_EQ(s.maximum, 10.0);
  const WidthStatistics single = statisticsOf({7.0});
  EXPECT_EQ(single.median, 7.0);
  EXPECT_FALSE(single.standardDeviation);
  EXPECT_EQ(statisticsOf({1.0, 5.0, 2.0}).median, 2.0);

  RunSummary summary;
  // The refused and failed pictures carry a width of 0 and the verdict Ok, so counting them by
  // mistake would pull the means down. The three measured widths add up to 762.5, which gives a
  // mean of 254.1667; without the suspect one it is exactly 100.
  const struct {
    FileStatus status;
    float width;
    Verdict verdict;
  } reports[] = {{FileStatus::Measured, 100.5f, Verdict::Ok}, {FileStatus::Refused, 0.0f, Verdict::Ok},
                 {FileStatus::Measured, 99.5f, Verdict::Ok}, {FileStatus::Failed, 0.0f, Verdict::Ok},
                 {FileStatus::Measured, 562.5f, Verdict::Suspect}};
  for (const auto& r : reports) {
    FileReport report;
    report.status = r.status;
    report.measurement.width = r.width;
    test::giveVerdict(report.measurement, r.verdict);
    // Half a micrometre for each pixel, so the figures in micrometres in the text below are half
    // of those in pixels, the uncertainty included: 0.0378 becomes 0.0189.
    report.scale = PixelScale{0.5, ScaleSource::Tiff};
    summary.add(report);
  }
  std::ostringstream text;
  summary.write(text, ",");
  const std::string version = "Merovac " + std::string(versionText()) + "\n";
  EXPECT_EQ(text.str(),
            version + "pictures: 5, measured 3 (suspect 1), refused 1, failed 1\n"
            "width in pixels: mean 254,1667, median 100,5000, standard deviation 267,0250, "
            "minimum 99,5000, maximum 562,5000\n"
            "width in pixels, ok only: mean 100,0000, median 100,0000, standard deviation 0,7071, "
            "minimum 99,5000, maximum 100,5000\n"
            "width uncertainty (95 %) in pixels: median 0,0378, largest 0,0378\n"
            "width in micrometres: mean 127,0833, median 50,2500, standard deviation 133,5125, "
            "minimum 49,7500, maximum 281,2500\n"
            "width in micrometres, ok only: mean 50,0000, median 50,0000, standard deviation "
            "0,3536, minimum 49,7500, maximum 50,2500\n"
            "width uncertainty (95 %) in micrometres: median 0,0189, largest 0,0189\n");

  // Every width suspect: the ok line says there is none.
  RunSummary allSuspect;
  // This report has no scale, so the lines in micrometres are missing altogether. With a single
  // width the standard deviation is written as n/a.
  FileReport suspect;
  suspect.path = "a";
  suspect.status = FileStatus::Measured;
  suspect.measurement.width = 5.0f;
  test::giveVerdict(suspect.measurement, Verdict::Suspect);
  allSuspect.add(suspect);
  std::ostringstream none;
  allSuspect.write(none, ".");
  EXPECT_EQ(none.str(),
            version + "pictures: 1, measured 1 (suspect 1), refused 0, failed 0\n"
            "width in pixels: mean 5.0000, median 5.0000, standard deviation n/a, minimum 5.0000, "
            "maximum 5.0000\n"
            "width in pixels, ok only: none\n"
            "width uncertainty (95 %) in pixels: median 0.0378, largest 0.0378\n");
}

TEST(CliProgress, DrawsABarOnATerminalOnlyAndNotWithQuiet) {
  test::TempDir dir;
  const std::string fibre = writeFibre(dir, "fibre.bmp", 1);
  const CliResult terminal = runWith({fibre, fibre}, point, true);
  // The bar has 30 places, so after one of two pictures 15 are filled. It begins with a carriage
  // return and so redraws itself on the same line.
  EXPECT_NE(terminal.err.find("\r[###############...............] 1/2"), std::string::npos)
      << terminal.err;
  EXPECT_NE(terminal.err.find("] 2/2"), std::string::npos);
  // At the end the cursor goes back to the start of the line and the line is erased, so no bar
  // stays on the screen. The log on standard output is the same with and without a terminal.
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K");
  EXPECT_EQ(terminal.out, runWith({fibre, fibre}).out);
  EXPECT_EQ(runWith({"--quiet", fibre, fibre}, point, true).err, "");
  EXPECT_EQ(runWith({fibre, fibre}).err, "");
}

TEST(CliHelp, PrintsTheHelpOrTheVersionAndNothingElse) {
  // The file named here is not looked for: although nothing was created for this test, the status
  // is 0 and standard error stays empty.
  const CliResult help = runWith({"--help", "ignored.bmp"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: merovac-cli [OPTION]... FILE|DIR...\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const CliResult version = runWith({"--version", "ignored.bmp"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "merovac-cli " + std::string(versionText()) + "\n");
  EXPECT_EQ(version.err, "");
}

// Every option the parser compares a name with (cli/options.cpp) is described at the start of
// a line of --help, and every option described there is one the parser takes.
TEST(CliHelp, DescribesEveryOptionTheParserTakes) {
  std::ifstream source(std::string(MEROVAC_SOURCE_DIR) + "/cli/options.cpp");
  const std::string code{std::istreambuf_iterator<char>(source), {}};
  std::set<std::string> parsed;
  // Finds comparisons of the form name == "--prah" in the parser's source, so a new option has to
  // be written in that form to be noticed. The backslash before the last quote keeps the raw
  // string from ending there; the pattern reads it as a plain quote.
  const std::regex comparison(R"(name == "(-[-a-z0-9]+)\")");
  for (std::sregex_iterator m(code.begin(), code.end(), comparison), end; m != end; ++m)
    parsed.insert((*m)[1]);
  // Should the parser come to compare names in another way, the set would shrink or be empty. This
  // says so plainly before the comparison of the two sets does.
  ASSERT_GE(parsed.size(), 10u) << "the parser's comparisons were not found";

  // Kept in a variable because the match iterator points into the text and would be left dangling
  // over a temporary.
  const std::string help = runWith({"--help"}).out;
  std::set<std::string> described;
  // An entry starts a line with exactly two spaces and an option, with a long form after a comma
  // if there is one. Both forms go into the set, as the parser compares with each. Wrapped
  // description lines do not match unless they too begin with two spaces and a dash.
  const std::regex entry(R"(\n  (-[-a-z0-9]+)(?:, (--[-a-z0-9]+))?)");
  for (std::sregex_iterator m(help.begin(), help.end(), entry), end; m != end; ++m) {
    described.insert((*m)[1]);
    if ((*m)[2].matched) described.insert((*m)[2]);
  }
  EXPECT_EQ(described, parsed) << help;
}

}  // namespace
}  // namespace merovac::cli
