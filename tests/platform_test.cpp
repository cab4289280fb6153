// The platform layer: telling files apart, the safe writer and bounded reading.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/available_memory.hpp"
#include "platform/bounded_read.hpp"
#include "platform/file_identity.hpp"
#include "platform/safe_write.hpp"
#include "platform/temporary_name.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::errorOf;
using test::namesIn;
using test::putFile;
using test::TempDir;

// The span points into the text and copies nothing, so the text has to outlive it. The literals
// passed in these tests do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SameFile, TellsNamesOfOneFileFromNamesOfTwo) {
  TempDir dir;
  fs::create_directory(dir.file("sub"));
  putFile(dir.file("a.bmp"), "a");
  putFile(dir.file("b.bmp"), "b");
  fs::create_hard_link(dir.file("a.bmp"), dir.file("hard.bmp"));
  fs::create_symlink("a.bmp", dir.file("soft.bmp"));
  fs::create_symlink("sub", dir.file("subLink"));
  fs::create_symlink("missing.csv", dir.file("dangling.csv"));
  const struct {
    const char* name;
    std::string first;
    std::string second;
    bool same;
  } cases[] = {
      {"hard link", dir.file("a.bmp"), dir.file("hard.bmp"), true},
      {"symbolic link", dir.file("soft.bmp"), dir.file("a.bmp"), true},
      {"dot-dot", dir.file("sub/../a.bmp"), dir.file("a.bmp"), true},
      {"linked folder and dot-dot", dir.file("subLink/../a.bmp"), dir.file("a.bmp"), true},
      {"two files", dir.file("a.bmp"), dir.file("b.bmp"), false},
      {"missing file, two spellings", dir.file("sub/new.csv"), dir.file("subLink/./new.csv"), true},
      {"link to a missing file", dir.file("dangling.csv"), dir.file("missing.csv"), true},
      {"missing folder", dir.file("none/x.png"), dir.file("sub/../none/x.png"), true},
      // Out of a missing folder by "..", back among files that are there.
      {"a file by way of a missing folder's dot-dot", dir.file("none/../a.bmp"),
       dir.file("hard.bmp"), true},
      {"a folder by way of a missing folder's dot-dot", dir.file("none/new/../../sub/new.csv"),
       dir.file("subLink/new.csv"), true},
      {"two missing files", dir.file("sub/new.csv"), dir.file("sub/new.png"), false},
      {"a folder and a file in it", dir.file("sub"), dir.file("sub/new.csv"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameFile(c.first, c.second), c.same) << c.name;
}

TEST(TemporaryName, IsHiddenRandomAndAlwaysFits) {
  const std::string twoByte = "\xC4\x8D";  // č
  // The two-byte letter sits near the end of a 245-byte name, so shortening the name to make room
  // for the suffix has a chance to fall inside it.
  for (const std::string& name :
       {std::string("MEMO.ini"), std::string(250, 'a'), std::string(255, 'b'),
        std::string(242, 'c') + twoByte + "d"}) {
    const std::string first = temporaryNameFor(name);
    EXPECT_LE(first.size(), MaxFileNameBytes) << name;
    EXPECT_EQ(first.front(), '.');
    // Two calls for the same target give different names, so two writers of one file do not share
    // a temporary.
    EXPECT_NE(first, temporaryNameFor(name)) << name;
    // Cut between characters, never inside one.
    const std::string kept = first.substr(1, first.size() - 2 - TemporarySuffixLength);
    // What is kept lies between the leading dot and the tilde before the random suffix, and must
    // be an unchanged beginning of the target's name.
    EXPECT_TRUE(name.starts_with(kept)) << name;
    // 0xC4 is the first byte of the letter. A name ending in it would have lost the second byte
    // and would no longer be UTF-8.
    EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xC4) << name;
  }
}

// The mode of the temporary file while it is written, and of the file once it is in place.
TEST(SafeWriter, NewContentIsTheOwnersAloneUntilItHasTheFinalMode) {
  // A new file gets 0666 less the umask: 022 leaves 0644. A replaced file keeps its old mode
  // whatever the umask, as 0640 does under 022. For new files oldMode is unused.
  const struct {
    mode_t umask;
    bool exists;
    mode_t oldMode;
    mode_t finalMode;
  } cases[] = {{0, false, 0, 0666}, {022, false, 0, 0644}, {0, true, 0600, 0600},
               {022, true, 0640, 0640}, {0, true, 0666, 0666}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("MEMO.ini");
    if (c.exists) {
      putFile(path, "old");
      // The umask affects creation, not chmod, so the old file has exactly the mode of the case.
      chmod(path.c_str(), c.oldMode);
    }
    // The umask belongs to the whole process. It stays changed until after the commit, so that it
    // would show in either the temporary or the final mode, and is put back before the results are
    // checked.
    const mode_t previous = umask(c.umask);
    {
      FileReplacement replacement(path);
      replacement.write("new");
      // The temporary's name is random, so it is found by listing the folder and passing over the
      // target; there must be exactly one.
      int temporaries = 0;
      for (const std::string& name : namesIn(dir.path())) {
        if (name == "MEMO.ini") continue;
        ++temporaries;
        struct stat status {};
        ASSERT_EQ(stat(dir.file(name).c_str(), &status), 0);
        // The mask drops the file type that st_mode also holds. Even with umask 0 and a final mode
        // of 0666 nobody but the owner may open the unfinished content.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
        EXPECT_TRUE(name.starts_with(".MEMO.ini~")) << name;
      }
      EXPECT_EQ(temporaries, 1);
      // Until the commit the target still shows its old content, although the new one is already
      // written beside it.
      if (c.exists) {
        EXPECT_EQ(contentOf(path), "old");
      }
      replacement.commit();
    }
    umask(previous);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, c.finalMode) << std::oct << c.umask << " " << c.oldMode;
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"MEMO.ini"});
  }
}

TEST(SafeWriter, ReplacesAFileWhoseNameTakesAlmostAllTheRoomANameHas) {
  TempDir dir;
  // The name takes 254 of the 255 bytes a file name may have. A temporary made by simply adding to
  // it would be too long, so the name has to be shortened first.
  const std::string path = dir.file(std::string(250, 'n') + ".csv");
  putFile(path, "old");
  writeFileBytes(path, bytesOf("new"));
  EXPECT_EQ(contentOf(path), "new");
  EXPECT_EQ(namesIn(dir.path()).size(), 1u);
}

TEST(SafeWriter, ContentNotCommittedLeavesTheOldFileWholeAndNoTrace) {
  TempDir dir;
  const std::string path = dir.file("widths.csv");
  putFile(path, "old results");
  {
    // The block ends without a commit, so the destructor must remove the temporary and leave the
    // target alone.
    FileReplacement replacement(path);
    replacement.write("half of the new");
  }
  EXPECT_EQ(contentOf(path), "old results");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"widths.csv"});
}

// In a folder that others can change (everyone may write to it, or it is another user's at
// or below a sticky folder) only the links of this user and of the superuser are followed;
// elsewhere every link is.
TEST(SafeWriter, FollowsNoLinkThatAnotherUserCouldHavePlanted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of another user";
  constexpr uid_t otherUser = 4242;
  const struct {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  } cases[] = {
      {"another user's link in a sticky shared folder", 01777, 0, otherUser, false},
      {"own link in a sticky shared folder", 01777, 0, 0, true},
      {"the folder owner's link in a sticky shared folder", 01777, otherUser, otherUser, false},
      {"another user's link in a shared folder without the sticky bit", 0777, 0, otherUser, false},
      {"another user's link in a sticky folder only its owner writes", 01755, 0, otherUser, true},
      {"another user's link in that user's folder below a sticky folder", 0755, otherUser,
       otherUser, false},
      {"own link in another user's group folder below a sticky folder", 02775, otherUser, 0, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    chmod(dir.path().c_str(), 01755);  // sticky, as the system's temporary folder is
    const std::string shared = dir.file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
    chmod(shared.c_str(), c.folderMode);
    const std::string victim = dir.file("victim.ini");
    putFile(victim, "secret");
    chmod(victim.c_str(), 0600);
    const std::string link = shared + "/MEMO.ini";
    fs::create_symlink(victim, link);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, 0), 0);

    const std::string error = errorOf([&] { writeFileBytes(link, bytesOf("png")); });
    if (c.followed) {
      EXPECT_EQ(error, "<no error>") << c.name;
      EXPECT_EQ(contentOf(victim), "png") << c.name;
    } else {
      EXPECT_EQ(error, "Unable to create file \"" + link + "\"") << c.name;
      EXPECT_EQ(contentOf(victim), "secret") << c.name;
    }
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    EXPECT_EQ(namesIn(shared), std::vector<std::string>{"MEMO.ini"}) << c.name;
  }
}

// The same rule for every folder along the path: another user's link to a folder in a shared
// sticky folder leads nowhere, whether the file, a folder below it or a folder still to be
// made is written.
TEST(SafeWriter, FollowsNoForeignFolderLinkAnywhereAlongThePath) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of another user";
  constexpr uid_t otherUser = 4242;
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string sticky = dir.file("sticky");
  fs::create_directory(sticky);
  chmod(sticky.c_str(), 01777);
  fs::create_directories(dir.file("secret/sub"));
  // This link and owndir below lead to the same folder and differ in their owner alone, so a
  // different outcome can come from nothing else.
  fs::create_symlink("../secret", sticky + "/foreigndir");
  ASSERT_EQ(lchown((sticky + "/foreigndir").c_str(), otherUser, 0), 0);
  fs::create_symlink("../secret", sticky + "/owndir");
  // This link is the user's own and lies outside the sticky folder, but its target passes through
  // the foreign one. The rule must therefore also hold for links met while another link is
  // resolved.
  fs::create_symlink(sticky + "/foreigndir/sub", dir.file("indirect"));
  // The path with dot-dot shows that paths are walked, not tidied as text: struck out as text it
  // would become a harmless x.csv in the sticky folder, but through the link it means the folder
  // above secret.
  const struct {
    std::string path;
    bool refused;
  } cases[] = {
      {sticky + "/foreigndir/target.csv", true},
      {sticky + "/foreigndir/sub/r.html", true},
      {sticky + "/foreigndir/new/x.png", true},  // a folder still to be made below the link
      {sticky + "/foreigndir/../x.csv", true},
      {dir.file("indirect/x.csv"), true},  // reached through a link of this user's own
      {sticky + "/owndir/own.csv", false},
      {sticky + "/owndir/sub/own.csv", false},
  };
  for (const auto& c : cases) {
    const std::string refusal = "Unable to create file \"" + c.path + "\"";
    EXPECT_EQ(errorOf([&] { checkReplaceable(c.path); }), c.refused ? refusal : "<no error>") << c.path;
    // The folder "new" does not exist, so a write there would prove nothing about links; the check
    // made before writing is what this row tests.
    if (c.path.find("/new/") != std::string::npos) continue;
    EXPECT_EQ(errorOf([&] { writeFileBytes(c.path, bytesOf("x")); }), c.refused ? refusal : "<no error>")
        << c.path;
  }
  // One file in each folder came through the user's own link. A refused write that had got through
  // would add a name here.
  EXPECT_EQ(namesIn(dir.file("secret")), (std::vector<std::string>{"own.csv", "sub"}));
  EXPECT_EQ(namesIn(dir.file("secret/sub")), std::vector<std::string>{"own.csv"});
}

// The temporary file's whole path is longer than the target's; made by its name in the folder,
// it is no limit: every target path the system takes can be replaced.
TEST(SafeWriter, WritesTargetPathsUpToTheSystemsLimit) {
  TempDir dir;
  // A path on Linux may take 4096 bytes with its terminating zero, so 4095 is the longest that can
  // be opened.
  for (const std::size_t length : {4083u, 4084u, 4090u, 4095u}) {
    // Folders of 200-byte names down to the length, then a file name for the rest.
    std::string folder = dir.path().string();
    // Each turn adds 201 bytes while more than 222 are left. So between 22 and 222 remain, and the
    // file name, less its slash, gets 21 to 221 bytes, within the limit of 255.
    while (length - folder.size() > 1 + 200 + 1 + 20) {
      folder += "/" + std::string(200, 'd');
      // The lengths lie close together and mostly need the same folders again; create_directory
      // accepts one that already exists.
      fs::create_directory(folder);
    }
    const std::string path = folder + "/" + std::string(length - folder.size() - 1, 'f');
    ASSERT_EQ(path.size(), length);
    EXPECT_EQ(errorOf([&] { writeFileBytes(path, bytesOf("new")); }), "<no error>") << length;
    EXPECT_EQ(contentOf(path), "new") << length;
    // The first write made the file, this one replaces it, so both ways are tried at each length.
    EXPECT_EQ(errorOf([&] { writeFileBytes(path, bytesOf("newer")); }), "<no error>") << length;
    EXPECT_EQ(contentOf(path), "newer") << length;
    EXPECT_EQ(namesIn(folder).size(), 1u) << length;  // no temporary file left beside it
    // The next length may use the same folder, where its count of one name would fail if this file
    // stayed.
    fs::remove(path);
  }
}

// Another user's file is replaced only where nobody but its folder's owner and group could
// have put it.
TEST(SafeWriter, ReplacesNoFileOfAnotherUserInAFolderThatOthersCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of another user";
  constexpr uid_t otherUser = 4242;
  const struct {
    mode_t folderMode;
    uid_t folderOwner;
    uid_t fileOwner;
    bool replaced;
  } cases[] = {
      {0777, 0, otherUser, false},          // everyone writes there
      {01777, 0, otherUser, false},         // the sticky shared folder itself
      {0755, otherUser, otherUser, false},  // another user's folder below a sticky one
      {02775, otherUser, 0, true},          // own file in another user's group folder
      {0755, 0, otherUser, true},           // own folder
  };
  for (const auto& c : cases) {
    TempDir dir;
    chmod(dir.path().c_str(), 01755);
    const std::string folder = dir.file("folder");
    fs::create_directory(folder);
    const std::string path = folder + "/widths.csv";
    putFile(path, "old");
    ASSERT_EQ(chown(path.c_str(), c.fileOwner, 0), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, 0), 0);
    chmod(folder.c_str(), c.folderMode);
    const std::string name = std::to_string(c.folderMode) + " " + std::to_string(c.folderOwner);
    const std::string error = errorOf([&] { writeFileBytes(path, bytesOf("new")); });
    EXPECT_EQ(error, c.replaced ? "<no error>" : "Unable to create file \"" + path + "\"") << name;
    EXPECT_EQ(contentOf(path), c.replaced ? "new" : "old") << name;
    // A new file is welcome in every one of them.
    EXPECT_EQ(errorOf([&] { writeFileBytes(folder + "/new.csv", bytesOf("new")); }), "<no error>")
        << name;
  }
}

TEST(SafeWriter, GivesAReplacedFileBackToItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of another user";
  TempDir dir;
  const std::string path = dir.file("widths.csv");
  putFile(path, "old");
  ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
  chmod(path.c_str(), 0600);
  writeFileBytes(path, bytesOf("new"));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The replacement is a new file made by the superuser and would belong to 0 if the writer did
  // not pass on the old owner and group.
  EXPECT_EQ(status.st_uid, 4242u);
  EXPECT_EQ(status.st_gid, 4343u);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A limit set on a group above the process's own counts too: a service's slice, a container.
TEST(AvailableMemory, TheTightestControlGroupOnTheWayUpDecides) {
  TempDir dir;
  // Lays out one group's folder with the two files the kernel would show, each number ending in a
  // newline. The default names are those of version 2; the docker group passes those of version 1.
  const auto group = [&](const std::string& folder, const std::string& limit, const std::string& used,
                         const std::string& limitFile = "memory.max",
                         const std::string& usedFile = "memory.current") {
    fs::create_directories(dir.file(folder));
    putFile(dir.file(folder + "/" + limitFile), limit + "\n");
    putFile(dir.file(folder + "/" + usedFile), used + "\n");
  };
  group("root", "max", "9000000");
  group("root/user.slice", "3000000000", "2900000000");  // 100 MB left, two levels up
  group("root/user.slice/run.scope", "max", "50000000");
  group("root/other", "max", "1");
  group("root/memory/docker/abc", "500000000", "100000000", "memory.limit_in_bytes",
        "memory.usage_in_bytes");
  // Room is the limit less the use: 3000000000 - 2900000000 = 100000000 for the slice, 500000000 -
  // 100000000 = 400000000 for docker. A "max" sets no limit, so run.scope takes the room of the
  // slice above it. Lines starting "0::" are version 2, "memory" lines version 1 below the memory
  // folder; with both present the smaller room wins. Where no limit is found there is no value.
  const struct {
    std::string listing;
    std::optional<std::uint64_t> room;
  } cases[] = {
      {"0::/user.slice/run.scope\n", 100000000},
      {"0::/other\n", std::nullopt},
      {"0::/\n", std::nullopt},
      {"12:memory:/docker/abc\n3:cpu:/docker/abc\n", 400000000},
      {"12:memory:/docker/abc\n0::/user.slice/run.scope\n", 100000000},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    putFile(dir.file("cgroup"), c.listing);
    EXPECT_EQ(controlGroupRoom(dir.file("cgroup"), dir.file("root")), c.room) << c.listing;
  }
}

TEST(InputFile, ReadsOnlyWhatIsAskedForAndRefusesWhatIsNoRegularFile) {
  TempDir dir;
  const std::string path = dir.file("huge.bmp");
  putFile(path, "BM");
  fs::resize_file(path, std::uintmax_t(1) << 30);  // sparse: costs no disk
  InputFile file(path);
  EXPECT_EQ(file.size(), std::uint64_t(1) << 30);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(file.read(bytes, 2), 2u);
  EXPECT_EQ(file.read(bytes, 14), 14u);
  EXPECT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 'B');

  putFile(dir.file("short"), "abc");
  InputFile shortFile(dir.file("short"));
  EXPECT_EQ(shortFile.read(bytes, std::size_t(1) << 40), 3u);  // never sized by the request

  // What a file holds beyond its size at opening is read too, after a skip as well.
  putFile(dir.file("growing"), "0123");
  InputFile growing(dir.file("growing"));
  std::ofstream(dir.file("growing"), std::ios::app) << "456789";
  growing.skip(1);
  ByteBuffer grown;
  EXPECT_EQ(growing.read(grown, 2), 2u);
  EXPECT_EQ(growing.read(grown, 100), 7u);
  EXPECT_EQ(std::string(grown.begin(), grown.end()), "123456789");
  // At an offset: fewer only at the end.
  char at[8] = {};
  EXPECT_EQ(growing.readAt(7, reinterpret_cast<std::uint8_t*>(at), sizeof at), std::optional<std::size_t>(3));
  EXPECT_EQ(std::string(at, 3), "789");

  EXPECT_FALSE(InputFile::openIfPresent(dir.file("missing")).has_value());
  EXPECT_FALSE(InputFile::openIfPresent(dir.file("missing/deeper")).has_value());
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  for (const std::string& notAFile : {dir.path().string(), dir.file("pipe")})
    EXPECT_EQ(errorOf([&] { InputFile{notAFile}; }), "Unable to open file \"" + notAFile + "\"");
  EXPECT_EQ(errorOf([&] { InputFile{dir.file("missing")}; }),
            "Unable to open file \"" + dir.file("missing") + "\"");
}

}  // namespace
}  // namespace merovac
