/*
 * The wrappers in longpath are run on real files to show two things: that they work on paths
 * beyond PATH_MAX, and that they refuse links below a guarded own folder. PathAt is the piece seen
 * from outside, giving a folder descriptor and a name for calls that work relative to a folder.
 * OwnFolderGuard is not handed to any call; while one is alive, it changes how the calls treat
 * paths below its folder. Failures are checked through errno, which each test reads right after
 * the call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/LongPaths.h"
#include "tests/support/ScratchFolder.h"

namespace qv::longpath {
namespace {

// A folder below `root` whose path is longer than one call takes, made
// through the calls under test.
std::string MakeDeepFolder(const std::string& root) {
  std::string path = root;
  // Each level adds 251 characters, its name staying under the usual limit of 255. With PATH_MAX
  // at 4096, a root of 30 characters needs 18 levels: 17 reach 4297, still within 4396, and the
  // next brings 4548.
  for (int level = 0; path.size() <= PATH_MAX + 300; ++level) {
    path += "/" + std::string(250, static_cast<char>('a' + level % 26));
    EXPECT_EQ(Mkdir(path, 0755), 0) << path.size() << ": " << errno;
  }
  return path;
}

TEST(LongPaths, EveryCallReachesAPathLongerThanOneCallTakes) {
  test::ScratchFolder scratch;
  const std::string deep = MakeDeepFolder(scratch.Path());
  const std::string file = deep + "/file", moved = deep + "/moved", linked = deep + "/linked";
  const std::string link = deep + "/link";
  struct stat info {};
  // This plain call proves the premise: if it did not fail for length, the rest would pass without
  // testing long paths.
  ASSERT_NE(lstat(file.c_str(), &info), 0);
  ASSERT_EQ(errno, ENAMETOOLONG) << "the path is not too long for one call";

  const int fd = Open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << errno;
  ASSERT_EQ(write(fd, "bytes", 5), 5);
  close(fd);
  ASSERT_EQ(Lstat(file, info), 0);
  EXPECT_EQ(info.st_size, 5);
  EXPECT_EQ(Chmod(file, 0640), 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
  EXPECT_EQ(Utimens(file, times, AT_SYMLINK_NOFOLLOW), 0);
  ASSERT_EQ(Stat(file, info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);
  EXPECT_EQ(Lchown(file, getuid(), getgid()), 0);

  EXPECT_EQ(Rename(file, moved), 0);
  EXPECT_EQ(Lstat(file, info), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Link(moved, linked), 0);
  // Both names are links to one inode, and a plain rename between such names succeeds without
  // doing anything. EEXIST therefore shows that the flag reached the kernel, and `moved` is still
  // there to be removed below.
  EXPECT_EQ(Rename(moved, linked, RENAME_NOREPLACE), -1);
  EXPECT_EQ(errno, EEXIST);

  EXPECT_EQ(Symlink("moved", link), 0);
  char text[16] = {};
  // readlink adds no terminating zero; the zeroed array supplies it for the comparison that
  // follows.
  EXPECT_EQ(Readlink(link, text, sizeof text), 5);
  EXPECT_STREQ(text, "moved");
  // The path for calls without a folder-relative form reaches the same file.
  EXPECT_EQ(stat(PathAt(linked).Whole().c_str(), &info), 0) << errno;
  EXPECT_EQ(info.st_size, 5);

  // Rmdir takes only an empty folder, so all three names must go first.
  for (const std::string& name : {moved, linked, link}) EXPECT_EQ(Unlink(name), 0) << name;
  EXPECT_EQ(Rmdir(deep), 0);
  EXPECT_EQ(Lstat(deep, info), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(LongPaths, AMissingFolderOnTheWayAnswersAsTheCallWould) {
  test::ScratchFolder scratch;
  std::string missing = scratch.Path() + "/not there";
  while (missing.size() <= PATH_MAX) missing += "/" + std::string(200, 'm');
  struct stat info {};
  EXPECT_EQ(Lstat(missing, info), -1);
  EXPECT_EQ(errno, ENOENT);
  // The constructor does not throw on an unreachable folder; the object keeps the error for its
  // user to ask for.
  const PathAt at(missing);
  EXPECT_FALSE(at.Reached());
  EXPECT_EQ(at.Error(), ENOENT);
}

TEST(LongPaths, AShortPathGoesToTheCallAsItIs) {
  test::ScratchFolder scratch;
  const std::string path = scratch.Path() + "/short";
  const PathAt at(path);
  EXPECT_TRUE(at.Reached());
  // AT_FDCWD with the unchanged path as the name makes the folder-relative call behave like the
  // plain one.
  EXPECT_EQ(at.Folder(), AT_FDCWD);
  EXPECT_EQ(std::string(at.Name()), path);
  EXPECT_EQ(at.Whole(), path);
}

// A job folder with its own folder and a folder outside the job that a link
// in the own folder's tree may point to.
struct OwnFolderTree {
  // The scratch folder comes first because the paths after it are built from it. The own folder is
  // only named, not made, since some tests put a link in its place.
  test::ScratchFolder scratch;
  std::string job = scratch / "job";
  std::string own = scratch / "job/_QUELVAR";
  std::string outside = scratch / "outside";
  OwnFolderTree() {
    for (const std::string& folder : {job, outside, outside + "/Versioning"})
      EXPECT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
  }
  bool OutsideHolds(const std::string& name) const {
    struct stat info {};
    return lstat((outside + "/" + name).c_str(), &info) == 0;
  }
};

TEST(LongPaths, BelowAGuardedOwnFolderNoLinkIsFollowed) {
  const struct {
    const char* what;
    const char* link;  // below the job folder, to the outside folder
    const char* made;  // below the own folder, through the link unless refused
  } cases[] = {
      {"the own folder", "_QUELVAR", "metadata.xml"},
      {"a folder in it", "_QUELVAR/Versioning", "Versioning/kept.txt"},
      {"a folder further down", "_QUELVAR/Versioning/2024", "Versioning/2024/kept.txt"},
      {"the last name", "_QUELVAR/metadata.xml", "metadata.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OwnFolderTree tree;
    const std::string link = tree.job + "/" + c.link;
    // For the first case the parent is the job folder, which already exists; for the others this
    // makes the real folders above the link.
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    // In the last case the link points to a file that does not exist yet, so an open with O_CREAT
    // that followed it would create that file outside.
    const std::string target = std::string(c.link) == "_QUELVAR/metadata.xml"
                                   ? tree.outside + "/metadata.xml"
                                   : tree.outside;
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string made = tree.own + "/" + c.made;
    {
      const OwnFolderGuard guard(tree.own);
      EXPECT_EQ(Open(made, O_WRONLY | O_CREAT | O_CLOEXEC, 0600), -1);
      EXPECT_EQ(errno, ELOOP);
      struct stat info {};
      // Under the guard even Stat describes the link itself, not its target.
      EXPECT_EQ(Stat(link, info), 0);
      EXPECT_TRUE(S_ISLNK(info.st_mode));
      const bool folderOnTheWay = target == tree.outside;
      // When only the last name is a link, the folders above it are real, and a new folder beside
      // it would rightly succeed.
      if (folderOnTheWay) {
        EXPECT_EQ(Mkdir(made + ".d", 0700), -1);
      }
      EXPECT_FALSE(tree.OutsideHolds("metadata.xml") || tree.OutsideHolds("kept.txt") ||
                   tree.OutsideHolds("Versioning/kept.txt") || tree.OutsideHolds("metadata.xml.d"));
    }
    // Without the guard the link is followed, as every other link on a path is.
    const int file = Open(made, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(file, 0);
    close(file);
  }
}

TEST(LongPaths, AGuardTellsALinkFromAFileAndFollowsTheFoldersAboveTheOwnFolder) {
  OwnFolderTree tree;
  ASSERT_EQ(mkdir(tree.own.c_str(), 0700), 0);
  const std::string file = tree.own + "/temp";
  // A failed open yields -1, which close rejects, so one assertion covers both calls.
  ASSERT_EQ(close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
  // A job folder given through a link is the folder it names.
  const std::string linkedJob = tree.scratch / "linked job";
  ASSERT_EQ(symlink(tree.job.c_str(), linkedJob.c_str()), 0);
  const OwnFolderGuard direct(tree.own);
  const OwnFolderGuard linked(linkedJob + "/_QUELVAR");
  EXPECT_EQ(Open(file + "/x", O_WRONLY | O_CREAT | O_CLOEXEC, 0600), -1);
  // A file in the way gives ENOTDIR, so callers can tell it from a refused link, which gives
  // ELOOP.
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(Mkdir(linkedJob + "/_QUELVAR/Versioning", 0700), 0);
  // The name 2024 does not exist; only the folder holding it must be reached. Though short, the
  // path gets a real folder descriptor because it lies below a guarded folder.
  const PathAt at(linkedJob + "/_QUELVAR/Versioning/2024");
  ASSERT_TRUE(at.Reached());
  EXPECT_TRUE(at.KeepsLinks());
  EXPECT_NE(at.Folder(), AT_FDCWD);
  EXPECT_EQ(std::string(at.Name()), "2024");
  EXPECT_FALSE(PathAt(tree.job + "/file").KeepsLinks());
}

}  // namespace
}  // namespace qv::longpath
