#include "platform/LongPaths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace qv::longpath {
namespace {

// A folder below `root` whose path is longer than one call takes, made
// through the calls under test.
std::string MakeDeepFolder(const std::string& root) {
  std::string path = root;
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
  EXPECT_EQ(Rename(moved, linked, RENAME_NOREPLACE), -1);
  EXPECT_EQ(errno, EEXIST);

  EXPECT_EQ(Symlink("moved", link), 0);
  char text[16] = {};
  EXPECT_EQ(Readlink(link, text, sizeof text), 5);
  EXPECT_STREQ(text, "moved");
  // The path for calls without a folder-relative form reaches the same file.
  EXPECT_EQ(stat(PathAt(linked).Whole().c_str(), &info), 0) << errno;
  EXPECT_EQ(info.st_size, 5);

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
  const PathAt at(missing);
  EXPECT_FALSE(at.Reached());
  EXPECT_EQ(at.Error(), ENOENT);
}

TEST(LongPaths, AShortPathGoesToTheCallAsItIs) {
  test::ScratchFolder scratch;
  const std::string path = scratch.Path() + "/short";
  const PathAt at(path);
  EXPECT_TRUE(at.Reached());
  EXPECT_EQ(at.Folder(), AT_FDCWD);
  EXPECT_EQ(std::string(at.Name()), path);
  EXPECT_EQ(at.Whole(), path);
}

}  // namespace
}  // namespace qv::longpath
