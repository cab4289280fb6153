// The command line's files: outputs kept apart from inputs, the table replaced whole, names
// that cannot forge the log, and memory bounded by what a picture needs. Some tests run the
// program itself as a child process, to stop it part-way or to measure its memory.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli/options.hpp"
#include "report/csv_table.hpp"
#include "report/xlsx_table.hpp"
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

// What the child runs under: limits of its memory and of its files' size, and whether its
// stdout is a pipe (else a file).
// Another user for the child, as the superuser can make one: the user, its group and its
// further groups.
struct ChildUser {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

// In the child: becomes `user`; false when that failed.
bool becomeUser(const ChildUser& user) {
  return setgroups(user.groups.size(), user.groups.data()) == 0 && setgid(user.gid) == 0 &&
         setuid(user.uid) == 0;
}

struct ChildSetup {
  rlim_t addressSpace = RLIM_INFINITY;
  rlim_t fileSize = RLIM_INFINITY;
  bool outToPipe = false;
  std::optional<ChildUser> user = {};
  std::optional<std::string> tmpdir = std::nullopt;  // its TMPDIR
};

// Runs merovac-cli with `args`; `meanwhile` is called with its process id and the file its
// stdout goes to (or the pipe's reading end, which it may close), and may end it.
ChildRun runChild(const std::vector<std::string>& args,
                  const std::function<void(pid_t, const std::string&, int)>& meanwhile = {},
                  const ChildSetup& setup = {}) {
  const TempDir outputs;
  const std::string outPath = outputs.file("out"), errPath = outputs.file("err");
  std::vector<char*> argv{const_cast<char*>(MEROVAC_CLI_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  if (setup.outToPipe && pipe(pipeEnds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = setup.outToPipe ? pipeEnds[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (setup.outToPipe) close(pipeEnds[0]);
    const rlimit addressSpace{setup.addressSpace, setup.addressSpace};
    setrlimit(RLIMIT_AS, &addressSpace);
    const rlimit fileSize{setup.fileSize, setup.fileSize};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    const rlimit noCore{0, 0};  // a signal that dumps core leaves none in the test's folder
    setrlimit(RLIMIT_CORE, &noCore);
    // The test's own dispositions are not the program's: it starts with the defaults.
    for (const int signal : {SIGPIPE, SIGXFSZ}) std::signal(signal, SIG_DFL);
    if (setup.user && !becomeUser(*setup.user)) _exit(126);
    if (setup.tmpdir) setenv("TMPDIR", setup.tmpdir->c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (setup.outToPipe) close(pipeEnds[1]);
  if (meanwhile) meanwhile(pid, outPath, pipeEnds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildRun run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  if (!setup.outToPipe) run.out = contentOf(outPath);
  run.err = contentOf(errPath);
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

// The hidden names in a folder: the temporary files of the safe writer.
std::vector<std::string> hiddenNamesIn(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : namesIn(folder))
    if (name.starts_with(".")) hidden.push_back(name);
  return hidden;
}

// `count` picture names in `folder`, copies (or hard links, which cost no disk but are one
// file to the run, with one overlay) of a few pictures drawn with other seeds.
std::vector<std::string> manyPictures(const TempDir& dir, const std::string& folder, int count,
                                      int width, int height, bool links) {
  fs::create_directory(dir.file(folder));
  std::vector<std::string> drawn;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    samples::FibreLayout layout{.width = width, .height = height,
                                .angleDegrees = double(seed % 5) - 2.0,
                                .fibreWidth = 0.2 * height + 3.0 * double(seed),
                                .axisX = width / 2.0, .axisY = height / 2.0,
                                .edgeBlur = 3, .noise = 4, .seed = 100 + seed};
    const std::string path = dir.file(folder + "/drawn" + std::to_string(seed) + ".bmp");
    writeBmp24File(path, layout.width, layout.height, samples::drawFibre(layout).data());
    drawn.push_back(path);
  }
  std::vector<std::string> names = drawn;
  for (int i = int(drawn.size()); i < count; ++i) {
    names.push_back(dir.file(folder + "/p" + std::to_string(i) + ".bmp"));
    if (links) fs::create_hard_link(drawn[std::size_t(i) % drawn.size()], names.back());
    else fs::copy_file(drawn[std::size_t(i) % drawn.size()], names.back());
  }
  return names;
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
  const std::string list = dir.file("list.txt");
  const std::string listed = dir.file("listed.txt");
  putFile(list, picture + "\n");
  putFile(listed, picture + "\n");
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
      {"the table a picture by way of a missing folder's ..",
       {"--csv", dir.file("nosuch/../a.bmp"), picture},
       "--csv: " + dir.file("nosuch/../a.bmp") + " would overwrite the picture " + picture},
      {"an overlay by way of a missing folder's .. the table",
       {"--csv", dir.file("out/a.png"), "--overlay", dir.file("nosuch/../out"), picture},
       "--overlay: " + dir.file("nosuch/../out/a.png") + " would overwrite the table of --csv"},
      {"the table a picture of a folder argument",
       {"--csv", dir.file("a.bmp"), folder},
       "--csv: " + dir.file("a.bmp") + " would overwrite the picture " +
           (fs::path(folder) / "a.bmp").string()},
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
      {"the table the list of --files-from",
       {"--files-from", list, "--csv", list},
       "--csv: " + list + " would overwrite the list of --files-from " + list},
      {"the report the second list by way of ..",
       {"--files-from", listed, "--files-from", list, "--report", dir.file("sub/../list.txt")},
       "--report: " + dir.file("sub/../list.txt") + " would overwrite the list of --files-from " +
           list},
      {"an overlay the list of --files-from",
       {"--files-from", dir.file("out/a.png"), "--overlay", dir.file("out"), picture},
       "--overlay: " + dir.file("out/a.png") + " would overwrite the list of --files-from " +
           dir.file("out/a.png")},
      {"an overlay the settings file",
       {"--settings", dir.file("out/a.png"), "--overlay", dir.file("out"), picture},
       "--overlay: " + dir.file("out/a.png") + " would overwrite the settings file"},
      // Below folders that do not exist yet, "." and ".." mean what they will mean.
      {"an overlay in a new folder's . the table",
       {"--overlay", dir.file("new/."), "--csv", dir.file("new/a.png"), picture},
       "--overlay: " + dir.file("new/./a.png") + " would overwrite the table of --csv"},
      {"an overlay in a new folder's . the report",
       {"--overlay", dir.file("new/."), "--report", dir.file("new/a.png"), picture},
       "--overlay: " + dir.file("new/./a.png") + " would overwrite the report of --report"},
      {"the table by way of a new folder's . an overlay",
       {"--csv", dir.file("new/./a.png"), "--overlay", dir.file("new"), picture},
       "--overlay: " + dir.file("new/a.png") + " would overwrite the table of --csv"},
      {"the table by way of a new folder's .. the report",
       {"--csv", dir.file("new/sub/../a.png"), "--report", dir.file("new/a.png"), "--overlay",
        dir.file("new/sub"), picture},
       "--report: " + dir.file("new/a.png") + " would overwrite the table of --csv"},
      {"an overlay by way of a new folder's .. the table",
       {"--csv", dir.file("new/a.png"), "--overlay", dir.file("new/sub/.."), picture},
       "--overlay: " + dir.file("new/sub/../a.png") + " would overwrite the table of --csv"},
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
    EXPECT_EQ(contentOf(list), picture + "\n") << c.name;
    EXPECT_EQ(namesIn(dir.path()), before) << c.name;
    EXPECT_EQ(namesIn(dir.file("out")), std::vector<std::string>{"a.png"}) << c.name;
  }
}

// A list read from standard input that is a file (< list.txt) is that file's input too.
TEST(CliFiles, RefusesAnOutputThatIsTheFileOnStandardInput) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  const std::string list = dir.file("list.txt");
  putFile(list, picture + "\n");
  const int saved = dup(STDIN_FILENO);
  const int listed = open(list.c_str(), O_RDONLY);
  ASSERT_GE(listed, 0);
  dup2(listed, STDIN_FILENO);
  close(listed);
  const CliResult result = runWith({"--files-from", "-", "--csv", dir.file("sub/../list.txt")});
  dup2(saved, STDIN_FILENO);
  close(saved);
  std::cin.clear();
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "merovac-cli: --csv: " + dir.file("sub/../list.txt") +
                " would overwrite the list of --files-from - (standard input)");
  EXPECT_EQ(contentOf(list), picture + "\n");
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
              "merovac-cli: --csv: Unable to create file \"" + table + "\": Permission denied");
  }
  chmod(dir.file("locked").c_str(), 0755);
  EXPECT_EQ(contentOf(dir.file("readonly.csv")), "old");
  EXPECT_EQ(namesIn(dir.file("locked")), std::vector<std::string>{"old.csv"});
}

// A run refused before it starts leaves no trace: not even the overlay folder it would make,
// whether the refusal comes from the checks or from a file that cannot be created.
TEST(CliFiles, ARefusedRunMakesNoFolder) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  fs::create_directory(dir.file("rodir"));
  chmod(dir.file("rodir").c_str(), 0555);
  putFile(dir.file("taken"), "a file");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--csv", dir.file("rodir/x.csv")},
       "--csv: Unable to create file \"" + dir.file("rodir/x.csv") + "\": Permission denied"},
      {{"--report", dir.file("rodir/r.html")},
       "--report: Unable to create file \"" + dir.file("rodir/r.html") + "\": Permission denied"},
      {{"--csv", dir.file("missing/x.csv")},
       "--csv: Unable to create file \"" + dir.file("missing/x.csv") +
           "\": No such file or directory"},
      {{"--csv", dir.file("taken/x.csv")},
       "--csv: Unable to create file \"" + dir.file("taken/x.csv") + "\": Not a directory"},
      {{"--csv", dir.file("taken/../a.bmp")},
       "--csv: Unable to create file \"" + dir.file("taken/../a.bmp") + "\": Not a directory"},
      {{"--csv", dir.file(std::string(300, 'n') + ".csv")},
       "--csv: Unable to create file \"" + dir.file(std::string(300, 'n') + ".csv") +
           "\": File name too long"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--overlay", dir.file("brandnew/a/b")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(picture);
    const CliResult result = runWith(args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "merovac-cli: " + c.message);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bmp", "rodir", "taken"})) << c.message;
  }
  chmod(dir.file("rodir").c_str(), 0755);
}

// Another user's link to a folder, in a shared sticky folder, is not followed by any output,
// whichever part of the path it is.
TEST(CliFiles, NoOutputFollowsAnotherUsersFolderLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make a link of another user";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  fs::create_directory(dir.file("secret"));
  fs::create_directory(dir.file("sticky"));
  chmod(dir.file("sticky").c_str(), 01777);
  const std::string link = dir.file("sticky/foreigndir");
  fs::create_symlink("../secret", link);
  ASSERT_EQ(lchown(link.c_str(), 4242, 0), 0);
  for (const auto& [option, path, refused] :
       {std::tuple{"--csv", link + "/target.csv", link + "/target.csv"},
        {"--report", link + "/r.html", link + "/r.html"},
        {"--overlay", link, link + "/a.png"},
        {"--overlay", link + "/new/deeper", link + "/new/deeper/a.png"}}) {
    const CliResult result = runWith({option, path, picture});
    EXPECT_EQ(result.status, 2) << path;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              "merovac-cli: " + std::string(option) + ": Unable to create file \"" + refused +
                  "\": a link in a folder that other users can change, not followed");
    EXPECT_EQ(namesIn(dir.file("secret")), std::vector<std::string>{}) << path;
  }
  // With no picture to measure nothing is written, and no folder made through the link.
  fs::create_directory(dir.file("empty"));
  EXPECT_EQ(runWith({"--overlay", link + "/new", dir.file("empty")}).status, 1);
  EXPECT_EQ(namesIn(dir.file("secret")), std::vector<std::string>{});
}

// Runs `plant` as `user` in a child process; whether it ran and returned true.
bool asUser(const ChildUser& user, const std::function<bool()>& plant) {
  const pid_t pid = fork();
  if (pid == 0) _exit(becomeUser(user) && plant() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildUser nobody() {
  const passwd* entry = getpwnam("nobody");
  return entry ? ChildUser{entry->pw_uid, entry->pw_gid, {}} : ChildUser{65534, 65534, {}};
}

// User nobody makes a folder in a shared sticky folder and plants links in it to the
// superuser's files, and a file of its own: no output of the superuser's run follows the
// links or replaces nobody's file, whatever writes it; a new file there is written.
TEST(CliFiles, NoOutputFollowsALinkPlantedInAnotherUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to run as another user";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  if (!asUser(nobody(), [&] { return access(dir.path().c_str(), X_OK) == 0; }))
    GTEST_SKIP() << "the temporary folder is closed to other users";
  const std::string picture = writeFibre(dir, "fibre.bmp", 1);
  const std::string sticky = dir.file("sticky");
  fs::create_directory(sticky);
  chmod(sticky.c_str(), 01777);
  const std::string planted = sticky + "/roidir";
  std::vector<std::string> victims;
  for (const char* name : {"fibre.zip", "fibre.png", "c.csv", "x.xlsx", "r.html"}) {
    victims.push_back(dir.file(std::string("victim-") + name));
    putFile(victims.back(), "root's own");
    chmod(victims.back().c_str(), 0600);
  }
  ASSERT_TRUE(asUser(nobody(), [&] {
    bool made = mkdir(planted.c_str(), 0755) == 0;
    for (const std::string& victim : victims) {
      const std::string name = fs::path(victim).filename().string().substr(7);
      made = made && symlink(victim.c_str(), (planted + "/" + name).c_str()) == 0;
    }
    const int own = open((planted + "/nobodys.csv").c_str(), O_WRONLY | O_CREAT, 0644);
    return made && own >= 0 && write(own, "nobody's", 8) == 8 && close(own) == 0;
  }));
  const std::string link = "\": a link in a folder that other users can change, not followed";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--roi", planted}, "--roi: Unable to create file \"" + planted + "/fibre.zip" + link},
      {{"--overlay", planted},
       "--overlay: Unable to create file \"" + planted + "/fibre.png" + link},
      {{"--csv", planted + "/c.csv"},
       "--csv: Unable to create file \"" + planted + "/c.csv" + link},
      {{"--report", planted + "/r.html"},
       "--report: Unable to create file \"" + planted + "/r.html" + link},
      {{"--xlsx", planted + "/x.xlsx"},
       "--xlsx: Unable to create file \"" + planted + "/x.xlsx" + link},
      {{"--csv", planted + "/nobodys.csv"},
       "--csv: Unable to create file \"" + planted +
           "/nobodys.csv\": a file of another user in a folder that other users can change"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(picture);
    const CliResult result = runWith(args);
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "merovac-cli: " + c.err);
  }
  for (const std::string& victim : victims) EXPECT_EQ(contentOf(victim), "root's own") << victim;
  EXPECT_EQ(contentOf(planted + "/nobodys.csv"), "nobody's");

  const CliResult fresh = runWith({"--csv", planted + "/new.csv", picture});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_TRUE(contentOf(planted + "/new.csv").starts_with("path,"));
}

// A folder that the user's lab group shares, made by a colleague, stays usable: the user's
// run writes its outputs there and replaces its own files; the colleague's stay theirs.
TEST(CliFiles, AGroupFolderOfTheUsersLabStaysUsable) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to run as other users";
  constexpr gid_t lab = 4300;
  const ChildUser colleague{4243, lab, {lab}};
  const ChildUser user{4242, 4242, {lab}};
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  if (!asUser(user, [&] {
        return access(dir.path().c_str(), X_OK) == 0 && access(MEROVAC_CLI_PATH, X_OK) == 0;
      }))
    GTEST_SKIP() << "the temporary folder or the program is closed to other users";
  const std::string picture = writeFibre(dir, "fibre.bmp", 1);
  fs::create_directory(dir.file("tmp"));
  chmod(dir.file("tmp").c_str(), 01777);
  const std::string shared = dir.file("tmp/lab");
  ASSERT_TRUE(asUser(colleague, [&] {
    const int own = mkdir(shared.c_str(), 0775) == 0 && chmod(shared.c_str(), 02775) == 0
                        ? open((shared + "/colleague.csv").c_str(), O_WRONLY | O_CREAT, 0664)
                        : -1;
    return own >= 0 && close(own) == 0;
  }));
  ChildSetup setup;
  setup.user = user;
  for (int round = 0; round < 2; ++round) {  // the second replaces the first's files
    const ChildRun run = runChild({"--csv", shared + "/widths.csv", "--overlay",
                                   shared + "/overlays", "--roi", shared, picture},
                                  {}, setup);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  EXPECT_TRUE(contentOf(shared + "/widths.csv").starts_with("path,"));
  EXPECT_TRUE(fs::is_regular_file(shared + "/overlays/fibre.png"));
  EXPECT_TRUE(fs::is_regular_file(shared + "/fibre.zip"));
  const ChildRun refused = runChild({"--csv", shared + "/colleague.csv", picture}, {}, setup);
  EXPECT_EQ(refused.status, 2) << refused.err;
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
  const ChildRun run = runChild(args, [](pid_t pid, const std::string& out, int) {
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

// Whichever signal ends a run while overlays are written on several jobs, every temporary
// file goes first (those created while the signal is handled too), the old table, report and
// workbook stay, and the run ends as the signal would have ended it. The workbook leaves nothing
// even after SIGKILL, which no program can clean up after, and nothing ever in TMPDIR.
TEST(CliFiles, ASignalLeavesNoTemporaryFileBehind) {
  TempDir dir;
  const std::vector<std::string> pictures = manyPictures(dir, "in", 600, 120, 100, false);
  fs::create_directory(dir.file("book"));
  fs::create_directory(dir.file("tmp"));
  const struct {
    const char* name;
    int signal;
    ChildSetup setup;
  } cases[] = {
      {"interrupt", SIGINT, {}},
      {"termination", SIGTERM, {}},
      {"hang-up", SIGHUP, {}},
      {"quit", SIGQUIT, {}},
      {"a reader that has read enough", SIGPIPE, {.outToPipe = true}},
      {"kill", SIGKILL, {}},
  };
  for (const auto& c : cases) {
    const std::string overlays = dir.file(std::string("out-") + std::to_string(c.signal));
    putFile(dir.file("t.csv"), "old table\n");
    putFile(dir.file("r.html"), "old report\n");
    putFile(dir.file("book/x.xlsx"), "old workbook\n");
    ChildSetup setup = c.setup;
    setup.tmpdir = dir.file("tmp");
    const ChildRun run = runChild(
        {"--jobs", "6", "--quiet", "--csv", dir.file("t.csv"), "--report", dir.file("r.html"),
         "--xlsx", dir.file("book/x.xlsx"), "--overlay", overlays, dir.file("in")},
        [&](pid_t pid, const std::string&, int outPipe) {
          if (c.signal == SIGPIPE) {
            // Like head -1: read the first line, then stop reading.
            char first[64];
            (void)!read(outPipe, first, sizeof first);
            close(outPipe);
            return;
          }
          // Overlays are being written: the run is under way on its jobs.
          for (int waited = 0; waited < 5000; ++waited) {
            std::error_code error;
            if (fs::exists(overlays, error) && namesIn(overlays).size() >= 12) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          kill(pid, c.signal);
        },
        setup);
    EXPECT_FALSE(run.exited) << c.name << ": the run ended with " << run.status << " " << run.err;
    EXPECT_EQ(run.status, c.signal) << c.name;
    EXPECT_EQ(hiddenNamesIn(dir.file("book")), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(namesIn(dir.file("tmp")), std::vector<std::string>{}) << c.name;
    if (c.signal != SIGKILL) {
      EXPECT_EQ(hiddenNamesIn(overlays), std::vector<std::string>{}) << c.name;
      EXPECT_EQ(hiddenNamesIn(dir.path()), std::vector<std::string>{}) << c.name;
    }
    EXPECT_TRUE(contentOf(dir.file("t.csv")) == "old table\n") << c.name;
    EXPECT_TRUE(contentOf(dir.file("r.html")) == "old report\n") << c.name;
    EXPECT_TRUE(contentOf(dir.file("book/x.xlsx")) == "old workbook\n") << c.name;
  }
}

// Past the file size limit (ulimit -f) a run does not end by the signal: each output that
// could not be written is named with the cause, the old files stay whole, no temporary file
// is left, and the run ends with status 3.
TEST(CliFiles, AFileSizeLimitNamesEachOutputItStopped) {
  TempDir dir;
  manyPictures(dir, "in", 20, 120, 100, false);
  putFile(dir.file("t.csv"), "old table\n");
  putFile(dir.file("r.html"), "old report\n");
  const std::string overlays = dir.file("overlays");
  const ChildRun run = runChild({"--jobs", "4", "--csv", dir.file("t.csv"), "--report",
                                 dir.file("r.html"), "--overlay", overlays, dir.file("in")},
                                {}, {.fileSize = 4 << 10});
  EXPECT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 3) << run.err;
  const std::string limit = "\": file size limit reached\n";
  for (const std::string& line :
       {"merovac-cli: --csv: Unable to write file \"" + dir.file("t.csv") + limit,
        "merovac-cli: --report: Unable to write file \"" + dir.file("r.html") + limit,
        dir.file("in/drawn1.bmp") + ": --overlay: Unable to write file \"" + overlays +
            "/drawn1.png" + limit})
    EXPECT_NE(run.err.find(line), std::string::npos) << line << " in\n" << run.err;
  EXPECT_EQ(contentOf(dir.file("t.csv")), "old table\n");
  EXPECT_EQ(contentOf(dir.file("r.html")), "old report\n");
  EXPECT_EQ(hiddenNamesIn(overlays), std::vector<std::string>{});
  EXPECT_EQ(hiddenNamesIn(dir.path()), std::vector<std::string>{});

  // Standard output meets the limit too.
  const ChildRun log = runChild({"--log", "full", dir.file("in"), dir.file("in"), dir.file("in")},
                                {}, {.fileSize = 1 << 10});
  EXPECT_TRUE(log.exited);
  EXPECT_EQ(log.status, 3);
  EXPECT_EQ(log.err, "merovac-cli: Unable to write to standard output: file size limit reached\n");
}

// The workbook is made in memory: a temporary folder that is missing or read-only changes
// nothing. One that cannot be written at all is refused before any picture is measured.
TEST(CliFiles, TheWorkbookDoesNotDependOnTheTemporaryFolder) {
  TempDir dir;
  const std::string picture = writeFibre(dir, "a.bmp", 1);
  fs::create_directory(dir.file("read-only"));
  fs::permissions(dir.file("read-only"), fs::perms::owner_read | fs::perms::owner_exec);
  for (const std::string& tmpdir : {dir.file("missing"), dir.file("read-only")}) {
    const ChildRun run = runChild({"--quiet", "--xlsx", dir.file("t.xlsx"), picture}, {}, {.tmpdir = tmpdir});
    EXPECT_EQ(run.status, 0) << tmpdir << run.err;
    EXPECT_EQ(contentOf(dir.file("t.xlsx")).substr(0, 2), "PK") << tmpdir;
  }
  const ChildRun refused = runChild({"--quiet", "--xlsx", dir.file("missing/t.xlsx"), picture});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("--xlsx: Unable to create file"), std::string::npos) << refused.err;
  fs::permissions(dir.file("read-only"), fs::perms::owner_all);
}

// Short of memory on many jobs, with the report's thumbnails gathered: a picture that cannot
// have its memory gets an "Out of memory" row and the run goes on to its end. Without --jobs,
// the jobs fit the address space and every picture is measured.
TEST(CliFiles, ALowMemoryRunWithAReportEndsWithItsRowsAndNoAbort) {
  if (sanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limits";
  TempDir dir;
  const std::vector<std::string> pictures = manyPictures(dir, "in", 200, 640, 480, true);
  const std::string table = dir.file("t.csv"), report = dir.file("r.html");
  for (const auto& [jobs, megabytes] : {std::pair{"8", 120}, {"8", 60}, {"", 120}, {"", 300}}) {
    putFile(table, "old table\n");
    putFile(report, "old report\n");
    std::vector<std::string> args{"--quiet", "--csv", table, "--report", report, dir.file("in")};
    if (*jobs) args.insert(args.begin(), {"--jobs", jobs});
    const ChildRun run = runChild(args, {}, {.addressSpace = rlim_t(megabytes) << 20});
    const std::string what = std::string("--jobs ") + jobs + " at " + std::to_string(megabytes) + " MB";
    ASSERT_TRUE(run.exited) << what << ": signal " << run.status;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << what;
    EXPECT_EQ(hiddenNamesIn(dir.path()), std::vector<std::string>{}) << what;
    const std::string rows = contentOf(table);
    if (!*jobs) {
      EXPECT_EQ(run.status, 0) << what << ": " << run.err.substr(0, 500);
      EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 201) << what;
      EXPECT_EQ(rows.find(",failed,"), std::string::npos) << what;
      EXPECT_NE(contentOf(report).find("</html>"), std::string::npos) << what;
      continue;
    }
    EXPECT_TRUE(run.status == 0 || run.status == 1) << what << ": " << run.status << " " << run.err;
    // Each picture's row is there, measured or out of memory; nothing else failed.
    if (rows != "old table\n") {
      EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 201) << what;
      std::istringstream lines(rows);
      for (std::string line; std::getline(lines, line);)
        if (line.find(",failed,") != std::string::npos) {
          EXPECT_NE(line.find(",failed,Out of memory,"), std::string::npos) << what << ": " << line;
        }
    }
    // The report is written whole, or its old content stays and stderr says why.
    const std::string page = contentOf(report);
    EXPECT_TRUE(page == "old report\n" || page.ends_with("</html>\n")) << what;
    if (page == "old report\n") {
      EXPECT_NE(run.err.find("merovac-cli: "), std::string::npos) << what;
    }
  }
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
    const ChildRun run = runChild(args, {}, {.addressSpace = megabytes << 20});
    EXPECT_TRUE(run.exited) << megabytes << " MB: signal " << run.status;
    EXPECT_TRUE(run.status == 0 || (run.status == 1 && !run.err.empty()))
        << megabytes << " MB: " << run.status << " " << run.err;
  }
}

// Memory for the planes but not for the filters' thread stacks: the calling thread does
// their parts, and every picture is measured. (A little more room lets one thread start and
// then leaves too little for its picture, which is told as out of memory.)
TEST(CliFiles, MeasuresWhenNoFilterThreadCanStart) {
  if (sanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limits";
  const std::string samples = std::string(MEROVAC_SOURCE_DIR) + "/samples/";
  const std::vector<std::string> args{"--jobs", "1", samples + "fibre_large_w200.bmp",
                                      samples + "fibre_0deg_w120.bmp"};
  const ChildRun run = runChild(args, {}, {.addressSpace = rlim_t(78) << 20});
  EXPECT_TRUE(run.exited && run.status == 0) << run.status << " " << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
}

TEST(DefaultJobs, OnePerProcessorAsFarAsTheMemoryAndTheAddressSpaceGo) {
  const std::uint64_t job = bytesPerJob;
  const std::uint64_t space = addressSpacePerJob;
  const std::uint64_t plenty = std::uint64_t(1) << 60;
  const struct {
    int processors;
    std::optional<std::uint64_t> memory, addressSpace;
    int jobs;
  } cases[] = {
      {8, std::nullopt, std::nullopt, 8},     {8, 100 * job, std::nullopt, 8},
      {8, 3 * job + job / 2, std::nullopt, 3}, {8, job / 2, std::nullopt, 1},
      {1000, plenty, std::nullopt, maxJobs},
      // ulimit -v: the room left in the address space decides when it is the tighter.
      {8, plenty, 2 * space + space / 2, 2},   {8, 3 * job, 5 * space, 3},
      {8, std::nullopt, space / 2, 1},         {8, plenty, plenty, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(defaultJobs(c.processors, c.memory, c.addressSpace), c.jobs)
        << c.processors << " " << c.memory.value_or(0) << " " << c.addressSpace.value_or(0);
}

TEST(DefaultJobs, WithABinEachJobTakesTheRoomOfItsLargerFrames) {
  const std::uint64_t job = bytesPerJob;
  EXPECT_EQ(defaultJobs(8, 8 * job, std::nullopt, 2), 2);
  EXPECT_EQ(defaultJobs(8, 8 * job, std::nullopt, 4), 1);
  EXPECT_EQ(defaultJobs(8, 32 * job, 32 * addressSpacePerJob, 4), 2);
}

}  // namespace
}  // namespace merovac::cli
