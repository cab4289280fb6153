#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli_run.hpp"
#include "fibre_picture.hpp"
#include "file_measurer.hpp"
#include "options.hpp"
#include "test_support.hpp"

namespace merovac::cli {
namespace {

const NumberSeparators point{".", ","};
const NumberSeparators comma{",", " "};

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

CliResult runWith(const std::vector<std::string>& args, const NumberSeparators& locale = point) {
  std::ostringstream out;
  std::ostringstream err;
  CliResult result;
  result.status = runCli(args, locale, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A small fibre picture, a different one for each seed.
std::string writeFibre(const test::TempDir& dir, const std::string& name, std::uint64_t seed) {
  samples::FibreSpec spec{.width = 200, .height = 150, .angleDegrees = double(seed % 7) - 3.0,
                          .fibreWidth = 40.0 + double(seed), .axisX = 100, .axisY = 75,
                          .edgeBlur = 3, .noise = 4, .seed = seed};
  const std::vector<std::uint8_t> bgr = samples::drawFibre(spec);
  writeBmp24File(dir.file(name), spec.width, spec.height, bgr.data());
  return dir.file(name);
}

TEST(ParseOptions, ReadsValuesInEitherFormAndKeepsTheFilesInOrder) {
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

  const Options defaults = parseOptions({"a.bmp"}, point);
  EXPECT_FALSE(defaults.lpf1 || defaults.lpf2 || defaults.prah || defaults.decimalPoint);
  EXPECT_EQ(defaults.log, LogMode::Batch);
  EXPECT_EQ(parseOptions({"--lpf1", "0.01", "--lpf2", "999", "--prah", "0", "a"}, point).lpf1, 0.01);
  EXPECT_EQ(parseOptions({"--prah", "255", "a"}, point).prah, 255);
}

TEST(ParseOptions, RefusesBadValuesAndUnknownOptionsWithTheReason) {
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
  };
  for (const auto& c : cases) {
    std::string message = "<no error>";
    try {
      parseOptions(c.args, point);
    } catch (const UsageError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.args[0];
  }

  const CliResult result = runWith({"--frobnicate", "a.bmp"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "merovac-cli: unknown option '--frobnicate'\n" + std::string(usageLine) + "\n");
}

TEST(ResolveParameters, TakesDefaultsThenTheSettingsFileThenTheOptions) {
  test::TempDir dir;
  const std::string ini = dir.file("MEMO.ini");
  std::ofstream(ini) << "[hodnoty]\r\nLPF1_const=2,5\r\nLPF2_const=3\r\nPRAH = 7\r\n";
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
  const Parameters mixed = resolve({"--lpf2", "4", "--settings", ini, "--prah", "9", "a"});
  EXPECT_EQ(mixed.lpf1, 2.5);
  EXPECT_EQ(mixed.lpf2, 4.0);
  EXPECT_EQ(mixed.prah, 9);

  // A stored value out of range is refused unless an option replaces it.
  std::ofstream(ini) << "[HODNOTY]\nLPF1_const=5000\nprah=300\n";
  EXPECT_EQ(resolve({"--settings", ini, "--prah", "1", "--lpf1", "1", "a"}).prah, 1);
  const CliResult lpf1 = runWith({"--settings", ini, "--prah", "1", "a.bmp"}, comma);
  EXPECT_EQ(lpf1.status, 2);
  EXPECT_EQ(lpf1.err, "merovac-cli: " + ini + ": LPF1_const 5000 is out of range 0.01..999\n" +
                          usageLine + "\n");
  const CliResult prah = runWith({"--settings", ini, "--lpf1", "1", "a.bmp"}, comma);
  EXPECT_EQ(prah.err.substr(0, prah.err.find('\n')),
            "merovac-cli: " + ini + ": prah 300 is out of range 0..255");
  const CliResult missing = runWith({"--settings", dir.file("none.ini"), "a.bmp"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')),
            "merovac-cli: --settings: no settings file '" + dir.file("none.ini") + "'");
}

// Several files, one batch run per file, give exactly the log of one batch run over them
// all, including the blocks of refused and unreadable files.
TEST(CliBatchLog, EqualsOneBatchRunOverTheFilesInTheirOrder) {
  test::TempDir dir;
  const std::vector<std::string> names = {"b_fibre.bmp", "tiny.bmp", "a_fibre.bmp", "not_a_picture.png",
                                          "missing.bmp"};
  writeFibre(dir, "b_fibre.bmp", 1);
  writeFibre(dir, "a_fibre.bmp", 2);
  dir.writeBmp("tiny.bmp", test::TestPicture(90, 120));
  std::ofstream(dir.file("not_a_picture.png")) << "\x89PNG\r\n";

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
  EXPECT_EQ(result.err, dir.file("not_a_picture.png") + ": Wrong image format\n" + dir.file("missing.bmp") +
                            ": Unable to open file \"" + dir.file("missing.bmp") + "\"\n");

  const CliResult good = runWith({"--lpf1", "1.5", "--prah", "50", dir.file("a_fibre.bmp")});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, joinLines({rig.ui.lines[4], rig.ui.lines[5]}));
  EXPECT_EQ(good.err, "");
}

TEST(CliFullLog, WritesTheLinesOfTheSingleStepsAndStopsAtARefusal) {
  test::TempDir dir;
  const std::string fibre = writeFibre(dir, "fibre.bmp", 5);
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
  EXPECT_EQ(lines[8] + "\n", batch.out.substr(batch.out.find('\n') + 1));
  EXPECT_NE(lines[3].find(','), std::string::npos) << lines[3];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()),
            (std::vector<std::string>{"----------", tiny, "Příliš velká šířka!", "Příliš malá výška!"}));
}

// The bundled samples, measured with the default parameters, against their true widths.
TEST(CliSamples, MeasuresEverySampleCloseToItsTrueWidth) {
  const std::string folder = std::string(MEROVAC_SOURCE_DIR) + "/samples/";
  std::ifstream table(folder + "widths.csv");
  ASSERT_TRUE(table) << folder;
  std::string line;
  std::getline(table, line);
  ASSERT_EQ(line, "file,width_px,angle_deg,expected");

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
    EXPECT_EQ(statusName(report.status), expected) << file;
    if (report.status != FileStatus::Measured) continue;
    ++measured;
    EXPECT_NEAR(report.measurement.width, std::stod(width), 0.5) << file;
    EXPECT_EQ(report.lines.back().rfind("prumer vlakna: ", 0), 0u) << file;
  }
  EXPECT_GE(measured, 5);
}

}  // namespace
}  // namespace merovac::cli
