// The command line's files: outputs kept apart from inputs, the table replaced whole, names
// that cannot forge the log, and memory bounded by what a picture needs. Some tests run the
// program itself as a child process, to stop it part-way or to measure its memory.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/options.hpp"
#include "report/csv_table.hpp"
#include "tests/bmp_variants.hpp"
#include "tests/cli_support.hpp"

namespace merovac::cli {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::namesIn;
using test::putFile;
using test::TempDir;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

struct ChildRun {
  bool exited = false;  // else ended by a signal
  int status = -1;      // the exit status, or the signal
  std::string out;
  std::string err;
  long peakKilobytes = 0;
};

// Runs merovac-cli with `args`; `meanwhile` is called with its process id and the file its
// stdout goes to, and may end it. `addressSpace` limits the child's memory.
ChildRun runChild(const std::vector<std::string>& args,
                  const std::function<void(pid_t, const std::string&)>& meanwhile = {},
                  rlim_t addressSpace = RLIM_INFINITY) {
  const TempDir outputs;
  const std::string outPath = outputs.file("out"), errPath = outputs.file("err");
  std::vector<char*> argv{const_cast<char*>(MEROVAC_CLI_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const rlimit limit{addressSpace, addressSpace};
    setrlimit(RLIMIT_AS, &limit);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (meanwhile) meanwhile(pid, outPath);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildRun run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  run.out = contentOf(outPath);
  run.err = contentOf(errPath);
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

TEST(CliFiles, RefusesOutputsThatAreInputsTheSettingsFileOrEachOther) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  fs::create_directory(dir.file("sub"));
  fs::create_directory(dir.file("out"));
  fs::create_hard_link(picture, dir.file("hard.csv"));
  fs::create_symlink(picture, dir.file("soft.csv"));
  const std::string settings = dir.file("MEMO.ini");
  putFile(settings, "[HODNOTY]\r\nprah=42\r\n");
  const std::string folder = dir.path().string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"the table a hard link of a picture",
       {"--csv", dir.file("hard.csv"), picture},
       "--csv: " + dir.file("hard.csv") + " would overwrite the picture " + picture},
      {"the table a link to a picture",
       {"--csv", dir.file("soft.csv"), picture},
       "--csv: " + dir.file("soft.csv") + " would overwrite the picture " + picture},
      {"the table a picture by way of ..",
       {"--csv", dir.file("sub/../a.bmp"), picture},
       "--csv: " + dir.file("sub/../a.bmp") + " would overwrite the picture " + picture},
      {"the table a picture of a folder argument",
       {"--csv", dir.file("a.bmp"), folder},
       "--csv: " + dir.file("a.bmp") + " would overwrite the picture " + (fs::path(folder) / "a.bmp").string()},
      {"the table the settings file",
       {"--settings", settings, "--csv", settings, picture},
       "--csv: " + settings + " would overwrite the settings file"},
      {"an overlay the table",
       {"--csv", dir.file("out/a.png"), "--overlay", dir.file("out"), picture},
       "--overlay: " + dir.file("out/a.png") + " would overwrite the table of --csv"},
      {"the report the table",
       {"--csv", dir.file("run.txt"), "--report", dir.file("sub/../run.txt"), picture},
       "--report: " + dir.file("sub/../run.txt") + " would overwrite the table of --csv"},
      {"two pictures of one name in two folders",
       {"--overlay", dir.file("out"), picture, dir.file("sub/a.bmp")},
       "--overlay: " + dir.file("out/a.png") + " would overwrite the overlay of " + picture},
      {"an overlay the settings file",
       {"--settings", dir.file("out/a.png"), "--overlay", dir.file("out"), picture},
       "--overlay: " + dir.file("out/a.png") + " would overwrite the settings file"},
  };
  putFile(dir.file("out/a.png"), "[HODNOTY]\r\n");
  fs::copy_file(picture, dir.file("sub/a.bmp"));
  for (const auto& c : cases) {
    const std::vector<std::string> before = namesIn(dir.path());
    const std::string pictureBytes = contentOf(picture);
    const CliResult result = runWith(c.args);
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "merovac-cli: " + c.message) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(contentOf(picture), pictureBytes) << c.name;
    EXPECT_EQ(namesIn(dir.path()), before) << c.name;
    EXPECT_EQ(namesIn(dir.file("out")), std::vector<std::string>{"a.png"}) << c.name;
  }
}

TEST(CliFiles, NeverReplacesAReadOnlyTableOrWritesIntoAReadOnlyFolder) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  fs::create_directory(dir.file("locked"));
  putFile(dir.file("locked/old.csv"), "old");
  putFile(dir.file("readonly.csv"), "old");
  chmod(dir.file("readonly.csv").c_str(), 0444);
  chmod(dir.file("locked").c_str(), 0555);
  for (const std::string& table : {dir.file("readonly.csv"), dir.file("locked/old.csv"), dir.file("locked/new.csv")}) {
    const CliResult result = runWith({"--csv", table, picture});
    EXPECT_EQ(result.status, 2) << table;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              "merovac-cli: --csv: Unable to create file \"" + table + "\"");
  }
  chmod(dir.file("locked").c_str(), 0755);
  EXPECT_EQ(contentOf(dir.file("readonly.csv")), "old");
  EXPECT_EQ(namesIn(dir.file("locked")), std::vector<std::string>{"old.csv"});
}

// The table is written to a temporary file and put in place only at the end: a run stopped
// part-way leaves the old table as it was.
TEST(CliFiles, ARunStoppedPartWayLeavesTheOldTableWhole) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  const std::string table = dir.file("widths.csv");
  putFile(table, "old results\n");
  std::vector<std::string> args{"--jobs", "1", "--quiet", "--csv", table};
  args.insert(args.end(), 4000, picture);
  const ChildRun run = runChild(args, [](pid_t pid, const std::string& out) {
    // Some blocks of the log are out: the run is under way.
    for (int waited = 0; waited < 20000; ++waited) {
      std::error_code error;
      const std::uintmax_t size = fs::file_size(out, error);
      if (!error && size > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
  });
  ASSERT_FALSE(run.exited) << "the run ended before it could be stopped";
  EXPECT_EQ(run.status, SIGTERM);
  EXPECT_NE(run.out.find("prumer vlakna: "), std::string::npos);
  EXPECT_EQ(contentOf(table), "old results\n");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bmp", "widths.csv"}));

  const ChildRun whole = runChild({"--jobs", "1", "--quiet", "--csv", table, picture});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(contentOf(table).substr(0, 5), "path,");
}

// A sparse file of a gigabyte costs no more memory than the picture its header declares.
TEST(CliFiles, APictureFileCostsOnlyWhatItsHeaderDeclares) {
  TempDir dir;
  const auto gigabyteFile = [&](const std::string& name, const std::vector<std::uint8_t>& start) {
    putFile(dir.file(name), std::string(start.begin(), start.end()));
    fs::resize_file(dir.file(name), std::uintmax_t(1) << 30);
    return dir.file(name);
  };
  using test::HeaderKind;
  const std::string notBmp = gigabyteFile("zeros.bmp", {});
  const std::string huge = gigabyteFile(
      "huge.bmp", test::assembleBmp({"", HeaderKind::Info, 8, test::BiRle8}, 16384, 4096,
                                    {{0, 0, 0}}, {0x00, 0x01}));
  const std::string largest =
      gigabyteFile("largest.bmp", test::assembleBmp({"", HeaderKind::Info, 24}, 1600, 1600, {}, {}));
  const ChildRun run = runChild({"--jobs", "1", notBmp, huge, largest});
  ASSERT_TRUE(run.exited) << run.status;
  EXPECT_EQ(run.out.substr(0, run.out.find("largest")),
            "zeros\nWrong image format\nhuge\nPříliš velká šířka!\nPříliš velká výška!\n");
  // Before, each of them was read whole: over a gigabyte.
  const long bound = (sanitized ? 400 : 100) * 1024;
  EXPECT_LT(run.peakKilobytes, bound);
}

TEST(CliFiles, ANameCannotForgeALineOfTheLog) {
  TempDir dir;
  const std::string forged = writeFibre(dir, "a\nprumer vlakna: 999\nb.bmp", 2);
  const std::string steering = writeFibre(dir, "c\x1b[2J\r\x7f.bmp", 3);
  const std::string table = dir.file("t.csv");
  const CliResult result = runWith({"--csv", table, forged, steering});
  ASSERT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.out);
  std::vector<std::string> log;
  for (std::string line; std::getline(lines, line);) log.push_back(line);
  ASSERT_EQ(log.size(), 4u) << result.out;
  EXPECT_EQ(log[0], "a\\nprumer vlakna: 999\\nb");
  EXPECT_TRUE(log[1].starts_with("prumer vlakna: ")) << log[1];
  EXPECT_EQ(log[2], "c\\x1b[2J\\r\\x7f");
  // The table keeps the names as they are, quoted.
  EXPECT_NE(contentOf(table).find(csvField(forged)), std::string::npos);
}

// On standard output a name can neither steer the terminal nor show itself reordered: the
// log and a table written there escape them; a table in a file keeps the names.
TEST(CliFiles, ANameCannotSteerTheTerminal) {
  TempDir dir;
  const std::string names[] = {"bel\a\x1b[31m.bmp", "csi\x9b" "2J.bmp", "bidi\u202Egnp.exe.bmp"};
  const std::string escaped[] = {"bel\\x07\\x1b[31m", "csi\\x9b2J", "bidi\\u202egnp.exe"};
  std::vector<std::string> pictures;
  for (std::size_t i = 0; i < std::size(names); ++i)
    pictures.push_back(writeFibre(dir, names[i], 5 + i));
  std::vector<std::string> args{"--csv", dir.file("t.csv")};
  args.insert(args.end(), pictures.begin(), pictures.end());
  const CliResult log = runWith(args);
  ASSERT_EQ(log.status, 0) << log.err;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_NE(("\n" + log.out).find("\n" + escaped[i] + "\n"), std::string::npos) << log.out;
    EXPECT_NE(contentOf(dir.file("t.csv")).find("\n" + pictures[i] + ","), std::string::npos);
  }
  args[1] = "-";
  const CliResult table = runWith(args);
  ASSERT_EQ(table.status, 0) << table.err;
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_NE(table.out.find("\n" + dir.path().string() + "/" + escaped[i] + ".bmp,measured,"),
              std::string::npos) << escaped[i] << table.out;
  for (const char raw : {'\a', '\x1b', '\x9b'}) EXPECT_EQ(table.out.find(raw), std::string::npos);
  EXPECT_EQ(table.out.find("\u202E"), std::string::npos);
}

TEST(CliFiles, RefusesASettingsFileTooLargeOrInUtf16) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  putFile(dir.file("huge.ini"), "[HODNOTY]\r\n");
  fs::resize_file(dir.file("huge.ini"), std::uintmax_t(2) << 30);
  putFile(dir.file("wide.ini"), std::string("\xFF\xFE[\0", 4));
  for (const auto& [name, reason] : {std::pair{"huge.ini", "is larger than 1 MiB"},
                                     {"wide.ini", "is in UTF-16; settings are read as UTF-8 only"}}) {
    const CliResult result = runWith({"--settings", dir.file(name), picture});
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_EQ(result.err, "merovac-cli: Settings file \"" + dir.file(name) + "\" " + reason + "\n");
  }
}

// However little memory there is, the program ends with a message, never with an abort.
TEST(CliFiles, RunningOutOfMemoryEndsWithAMessage) {
  if (sanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limits";
  TempDir dir;
  std::vector<std::string> args{"--jobs", "8", "--quiet"};
  for (int i = 0; i < 8; ++i) args.push_back(writeFibre(dir, "f" + std::to_string(i) + ".bmp", 1));
  for (const rlim_t megabytes : {40, 80, 160, 320, 480}) {
    const ChildRun run = runChild(args, {}, megabytes << 20);
    EXPECT_TRUE(run.exited) << megabytes << " MB: signal " << run.status;
    EXPECT_TRUE(run.status == 0 || (run.status == 1 && !run.err.empty()))
        << megabytes << " MB: " << run.status << " " << run.err;
  }
}

// Memory for the planes but not for the filters' thread stacks: the calling thread does
// their parts, and every picture is measured.
TEST(CliFiles, MeasuresWhenNoFilterThreadCanStart) {
  if (sanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limits";
  const std::string samples = std::string(MEROVAC_SOURCE_DIR) + "/samples/";
  const std::vector<std::string> args{"--jobs", "1", samples + "fibre_large_w200.bmp",
                                      samples + "fibre_0deg_w120.bmp"};
  const ChildRun run = runChild(args, {}, rlim_t(85) << 20);
  EXPECT_TRUE(run.exited && run.status == 0) << run.status << " " << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
}

TEST(DefaultJobs, OnePerProcessorAsFarAsTheMemoryGoes) {
  const std::uint64_t job = bytesPerJob;
  EXPECT_EQ(defaultJobs(8, std::nullopt), 8);
  EXPECT_EQ(defaultJobs(8, 100 * job), 8);
  EXPECT_EQ(defaultJobs(8, 3 * job + job / 2), 3);
  EXPECT_EQ(defaultJobs(8, job / 2), 1);
  EXPECT_EQ(defaultJobs(1000, std::uint64_t(1) << 60), maxJobs);
}

}  // namespace
}  // namespace merovac::cli
