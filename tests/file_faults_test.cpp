// Faults around the files the program reads and writes: pictures that vanish or become
// unreadable after they were listed, a folder that disappears, a full disk and read-only
// folders when the settings or an overlay are written, and a batch over a mixed folder.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "picture_files/bmp_writer.hpp"
#include "settings/ini_file.hpp"
#include "settings/number_text.hpp"
#include "picture_files/png_writer.hpp"
#include "tests/cli_support.hpp"
#include "tests/test_support.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::errorOf;
using test::putFile;
using test::TempDir;
using test::TestPicture;

std::string openError(const std::string& path) {
  return "Unable to open file \"" + path + "\"";
}

// The ways a listed picture can fail to open. Permissions do not stop the superuser, so
// there a folder of the picture's name stands in for a file without read access.
enum class Fault { Vanished, NoReadAccess, BecameAFolder };

// True when the fault could be made here.
bool makeFault(Fault fault, const std::string& path) {
  switch (fault) {
    case Fault::Vanished:
      fs::remove(path);
      return true;
    case Fault::NoReadAccess:
      chmod(path.c_str(), 0);
      return geteuid() != 0;
    case Fault::BecameAFolder:
      fs::remove(path);
      fs::create_directory(path);
      return true;
  }
  return false;
}

TEST(PictureFaults, APictureThatFailsAfterListingKeepsTheViewPicture) {
  for (Fault fault : {Fault::Vanished, Fault::NoReadAccess, Fault::BecameAFolder}) {
    TempDir dir;
    Picture picture;
    picture.loadFromFile(dir.writeBmp("shown.bmp", TestPicture(7, 5)));
    const std::string path = dir.writeBmp("listed.bmp", TestPicture(9, 9));
    if (!makeFault(fault, path)) continue;
    EXPECT_EQ(errorOf([&] { picture.loadFromFile(path); }), openError(path)) << int(fault);
    EXPECT_EQ(picture.width(), 7);
    EXPECT_EQ(picture.height(), 5);
  }
}

samples::FibreLayout smallFibre() {
  return {.width = 120,
          .height = 120,
          .angleDegrees = 2.0,
          .fibreWidth = 40.0,
          .axisX = 60.0,
          .axisY = 60.0};
}

void writeFibre(const std::string& path) {
  const samples::FibreLayout fibre = smallFibre();
  writeBmp24File(path, fibre.width, fibre.height, samples::drawFibre(fibre).data());
}

// The line the block of a good picture ends with.
std::string widthLineOf(const std::string& folder, const std::string& name) {
  test::HeadlessRig rig(folder);
  rig.selectOnly({name});
  rig.pipeline.batch();
  return "prumer vlakna: " + formatLogFloat(rig.pipeline.lastMeasurement().width, ".");
}

TEST(PictureFaults, ABatchGoesOnPastPicturesThatFailAfterListing) {
  TempDir dir;
  for (const char* name : {"a.bmp", "vanished.bmp", "locked.bmp", "folder.bmp", "z.bmp"})
    writeFibre(dir.file(name));
  const bool locked = makeFault(Fault::NoReadAccess, dir.file("locked.bmp"));
  makeFault(Fault::Vanished, dir.file("vanished.bmp"));
  makeFault(Fault::BecameAFolder, dir.file("folder.bmp"));
  test::HeadlessRig rig(dir.path().string());
  rig.selectOnly({"a.bmp", "vanished.bmp", "locked.bmp", "folder.bmp", "z.bmp"});
  rig.pipeline.batch();

  const std::string width = widthLineOf(dir.path().string(), "a.bmp");
  std::vector<std::string> expected = {"a", width, "vanished", openError(dir.file("vanished.bmp"))};
  if (locked)
    expected.insert(expected.end(), {"locked", openError(dir.file("locked.bmp"))});
  else
    expected.insert(expected.end(), {"locked", width});
  expected.insert(expected.end(), {"folder", openError(dir.file("folder.bmp")), "z", width});
  EXPECT_EQ(rig.ui.lines, expected);
  EXPECT_FALSE(rig.pipeline.state().BatchMode);
}

TEST(PictureFaults, ABatchOverAFolderThatDisappearedGivesEveryFileItsError) {
  TempDir dir;
  const std::string folder = dir.file("pictures");
  fs::create_directory(folder);
  writeFibre(folder + "/a.bmp");
  writeFibre(folder + "/b.bmp");
  test::HeadlessRig rig(folder);
  rig.selectOnly({"a.bmp", "b.bmp"});
  fs::remove_all(folder);
  rig.pipeline.batch();
  EXPECT_EQ(rig.ui.lines, (std::vector<std::string>{"a", openError(folder + "/a.bmp"), "b",
                                                    openError(folder + "/b.bmp")}));
}

// A picture of every kind a folder may hold, and the block the batch writes for it.
TEST(PictureFaults, ABatchOverTwoHundredMixedFilesWritesOneBlockPerFile) {
  TempDir dir;
  writeFibre(dir.file("good.bmp"));
  const std::string width = widthLineOf(dir.path().string(), "good.bmp");
  const std::string good = contentOf(dir.file("good.bmp"));
  const std::vector<std::string> smallMessages = {"Příliš malá šířka!", "Příliš malá výška!"};

  std::vector<std::string> names;
  std::vector<std::string> expected;
  const bool root = geteuid() == 0;
  for (int i = 0; i < 200; ++i) {
    const std::string stem = "f" + std::to_string(1000 + i);
    const std::string name = stem + (i % 7 == 5 ? ".png" : ".bmp");
    const std::string path = dir.file(name);
    names.push_back(name);
    expected.push_back(stem);
    switch (i % 7) {
      case 0:  // good
        putFile(path, good);
        expected.push_back(width);
        break;
      case 1:  // refused for its size
        dir.writeBmp(name, TestPicture(60, 40));
        expected.insert(expected.end(), smallMessages.begin(), smallMessages.end());
        break;
      case 2:  // damaged: cut inside its pixels
        putFile(path, good.substr(0, good.size() / 2));
        expected.push_back("Damaged BMP file: pixel data truncated");
        break;
      case 3:  // unreadable
        if (root) {
          fs::create_directory(path);
        } else {
          putFile(path, good);
          chmod(path.c_str(), 0);
        }
        expected.push_back(openError(path));
        break;
      case 4:  // zero bytes: an empty picture, refused for its size
        putFile(path, "");
        expected.insert(expected.end(), smallMessages.begin(), smallMessages.end());
        break;
      case 5:  // not a BMP picture
        putFile(path, "\x89PNG\r\n\x1a\n");
        expected.push_back("Wrong image format");
        break;
      case 6:  // a damaged header
        putFile(path, good.substr(0, 20));
        expected.push_back("Damaged BMP file: truncated header");
        break;
    }
  }
  test::HeadlessRig rig(dir.path().string());
  rig.selectOnly(names);
  rig.pipeline.batch();
  EXPECT_EQ(rig.ui.lines, expected);
  EXPECT_FALSE(rig.pipeline.state().BatchMode);
}

// A folder where nothing more can be written: a tiny tmpfs filled up where one can be
// mounted (as the superuser), else a file size limit of zero for this process.
class FullDisk {
 public:
  explicit FullDisk(const std::string& folder) : folder_(folder) {
    fs::create_directory(folder_);
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~FullDisk() {
    if (limited_) setrlimit(RLIMIT_FSIZE, &oldLimit_);
    if (limited_) std::signal(SIGXFSZ, SIG_DFL);
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool isTmpfs() const { return mounted_; }
  // The cause a failed write names.
  const char* cause() const {
    return mounted_ ? "No space left on device" : "file size limit reached";
  }

  // Room again: the filler goes, the size limit is lifted.
  void release() {
    if (limited_) setrlimit(RLIMIT_FSIZE, &oldLimit_);
    limited_ = false;
    std::error_code error;
    fs::remove(folder_ + "/filler", error);
  }

  // From here on no file grows.
  void fill() {
    if (mounted_) {
      std::ofstream filler(folder_ + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
      }
      return;
    }
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    getrlimit(RLIMIT_FSIZE, &oldLimit_);
    rlimit none = oldLimit_;
    none.rlim_cur = 0;
    limited_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  bool limited_ = false;
  rlimit oldLimit_{};
};

constexpr char oldSettings[] = "; old\r\n[HODNOTY]\r\nprah=1\r\n";

// The names in a folder but the full disk's filler.
std::vector<std::string> namesBesideFiller(const std::string& folder) {
  std::vector<std::string> names = test::namesIn(folder);
  std::erase(names, "filler");
  return names;
}

TEST(SettingsFaults, AFullDiskLeavesTheOldFileWholeAndReportsTheError) {
  TempDir dir;
  FullDisk disk(dir.file("disk"));
  const std::string path = dir.file("disk/MEMO.ini");
  putFile(path, oldSettings);
  disk.fill();
  IniFile ini = IniFile::parse(oldSettings);
  ini.writeString("HODNOTY", "prah", "2");
  EXPECT_EQ(errorOf([&] { ini.save(path); }), "Unable to write file \"" + path + "\": " + disk.cause())
      << (disk.isTmpfs() ? "tmpfs" : "file size limit");
  EXPECT_EQ(contentOf(path), oldSettings);
  EXPECT_EQ(namesBesideFiller(dir.file("disk")), std::vector<std::string>{"MEMO.ini"});
}

const TestPicture overlayPicture = [] {
  TestPicture p(300, 200);
  p.fill([](int x, int y, std::uint8_t* bgr) { bgr[1] = std::uint8_t(x * 7 ^ y * 13); });
  return p;
}();

TEST(OverlayFaults, AFullDiskKeepsTheOldOverlayAndReportsTheError) {
  TempDir dir;
  FullDisk disk(dir.file("disk"));
  const std::string path = dir.file("disk/fibre.png");
  putFile(path, "old overlay");
  disk.fill();
  EXPECT_EQ(errorOf([&] {
              writePng24File(path, overlayPicture.width, overlayPicture.height,
                             overlayPicture.bgr.data());
            }),
            "Unable to write file \"" + path + "\": " + disk.cause());
  EXPECT_EQ(contentOf(path), "old overlay");
  EXPECT_EQ(namesBesideFiller(dir.file("disk")), std::vector<std::string>{"fibre.png"});
}

// A run whose table, report or overlays cannot be written ends with status 3 and names the
// cause; the old files stay whole. (Status 1 means a picture got no width.)
TEST(CliWriteFaults, AFullDiskEndsWithStatusThreeAndItsCause) {
  TempDir dir;
  const std::string picture = cli::writeFibre(dir, "fibre.bmp", 1);
  FullDisk disk(dir.file("disk"));
  const std::string table = dir.file("disk/run.out");
  const std::string overlay = dir.file("disk/fibre.png");
  const std::string rois = dir.file("disk/fibre.zip");
  const auto failed = [&](const std::string& prefix, const std::string& file) {
    return prefix + "Unable to write file \"" + file + "\": " + disk.cause() + "\n";
  };
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--csv", table}, failed("merovac-cli: --csv: ", table)},
      {{"--report", table}, failed("merovac-cli: --report: ", table)},
      {{"--overlay", dir.file("disk")}, failed(picture + ": --overlay: ", overlay)},
      // Both of a picture's files fail: both are told.
      {{"--overlay", dir.file("disk"), "--roi", dir.file("disk")},
       failed(picture + ": --overlay: ", overlay) + failed(picture + ": --roi: ", rois)},
  };
  for (const auto& c : cases) {
    putFile(table, "old");
    putFile(overlay, "old");
    putFile(rois, "old");
    disk.fill();
    std::vector<std::string> args = c.args;
    args.push_back(picture);
    const cli::CliResult result = cli::runWith(args);
    EXPECT_EQ(result.status, 3) << c.args[0] << ": " << result.err;
    EXPECT_EQ(result.err, c.err) << c.args[0];
    EXPECT_TRUE(result.out.starts_with("fibre\nprumer vlakna: ")) << result.out;
    disk.release();
    for (const std::string& file : {table, overlay, rois})
      EXPECT_EQ(contentOf(file), "old") << c.args[0];
    EXPECT_EQ(namesBesideFiller(dir.file("disk")),
              (std::vector<std::string>{"fibre.png", "fibre.zip", "run.out"}));
  }
}

TEST(OverlayFaults, AReadOnlyFolderIsNeverWrittenTo) {
  TempDir dir;
  const std::string folder = dir.file("overlays");
  fs::create_directory(folder);
  putFile(folder + "/old.png", "old overlay");
  chmod(folder.c_str(), 0555);
  for (const char* name : {"old.png", "new.png"}) {
    const std::string path = folder + "/" + name;
    EXPECT_EQ(errorOf([&] {
                writePng24File(path, overlayPicture.width, overlayPicture.height,
                               overlayPicture.bgr.data());
              }),
              "Unable to create file \"" + path + "\"");
  }
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(contentOf(folder + "/old.png"), "old overlay");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

}  // namespace
}  // namespace merovac
