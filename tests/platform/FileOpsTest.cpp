/*
 * Checks deletion of whole trees, single files and empty folders, and the lifting of write
 * protection. Most cases build a small tree in a scratch folder, act on it and look at what is
 * left. The rule under test is that deletion stays inside the given tree: links go but their
 * targets stay, and a mounted file system is not entered. Paths that are already gone count as
 * success for DeleteTree and MakeWritable, but not for RemoveFile.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileOps.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using qv::test::PathExists;
using test::ScratchFolder;

// victim/ holds a file that no deletion below may touch.
struct LinkedTree {
  // Must stay first: members are set up in order of declaration, and both paths below are built
  // from it.
  ScratchFolder scratch;
  std::string tree = scratch / "tree";
  std::string victim = scratch / "victim";

  LinkedTree() {
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/sub").c_str(), 0755);
    mkdir(victim.c_str(), 0755);
    test::WriteFile(victim + "/keep.txt", "keep");
    test::WriteFile(tree + "/sub/a.txt", "a");
    // The links lead out of the tree, one to a folder and one to a file, so a deletion that
    // followed either would reach keep.txt.
    symlink(victim.c_str(), (tree + "/sub/folder-link").c_str());
    symlink((victim + "/keep.txt").c_str(), (tree + "/file-link").c_str());
  }
};

TEST(FileOps, DeleteTreeOfAMissingPathSucceeds) {
  const ScratchFolder scratch;
  EXPECT_EQ(DeleteTree(scratch / "missing"), S_OK);
  // A missing parent counts as missing too.
  EXPECT_EQ(DeleteTree(scratch / "missing/deeper"), S_OK);
}

TEST(FileOps, DeleteTreeRemovesLinksButNeverWhatTheyPointTo) {
  const LinkedTree fixture;
  ASSERT_EQ(DeleteTree(fixture.tree), S_OK);
  EXPECT_FALSE(PathExists(fixture.tree));
  EXPECT_EQ(test::ReadFile(fixture.victim + "/keep.txt"), "keep");
}

TEST(FileOps, DeleteTreeOfALinkRemovesTheLinkOnly) {
  const LinkedTree fixture;
  const std::string link = fixture.tree + "/sub/folder-link";
  // With a trailing slash the system resolves the link to its folder, so that form could reach the
  // victim's contents; it must remove just the link as well.
  for (const std::string& path : {link + "/", link}) {
    // In the first round the link already exists from the fixture and this call changes nothing;
    // the second round needs it, as the first deletion took the link away.
    symlink(fixture.victim.c_str(), link.c_str());
    ASSERT_EQ(DeleteTree(path), S_OK) << path;
    EXPECT_FALSE(PathExists(link)) << path;
    EXPECT_EQ(test::ReadFile(fixture.victim + "/keep.txt"), "keep") << path;
  }
}

TEST(FileOps, DeleteTreeEmptiesReadOnlyFolders) {
  const ScratchFolder scratch;
  const std::string tree = scratch / "tree";
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/locked").c_str(), 0755);
  test::WriteFile(tree + "/locked/file.txt", "x");
  chmod((tree + "/locked/file.txt").c_str(), 0444);
  // Removing a name needs write access to its folder, not to the file, so 0555 is what blocks an
  // ordinary user. Root is not held back by it.
  chmod((tree + "/locked").c_str(), 0555);
  EXPECT_EQ(DeleteTree(tree), S_OK);
  EXPECT_FALSE(PathExists(tree));
}

TEST(FileOps, DeleteTreeDeletesASingleFileAndRefusesTheRoot) {
  const ScratchFolder scratch;
  test::WriteFile(scratch / "file", "x");
  EXPECT_EQ(DeleteTree(scratch / "file"), S_OK);
  EXPECT_FALSE(PathExists(scratch / "file"));
  EXPECT_EQ(DeleteTree("/"), E_INVALIDARG);
  // A doubled slash is still the root and must be refused before anything is deleted.
  EXPECT_EQ(DeleteTree("//"), E_INVALIDARG);
}

TEST(FileOps, DeleteTreeDoesNotEnterAnotherFileSystem) {
  const ScratchFolder scratch;
  const std::string tree = scratch / "tree";
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/mounted").c_str(), 0755);
  // The outcome comes back as a number: 1 for a wrong answer from DeleteTree, 2 for a lost file, 0
  // when both are right.
  const int result = test::RunWithPrivateMounts([&] {
    if (mount("none", (tree + "/mounted").c_str(), "tmpfs", 0, nullptr) != 0)
      return test::kNoMountNamespace;
    test::WriteFile(tree + "/mounted/keep.txt", "keep");
    if (DeleteTree(tree) != HResultFromErrno(EXDEV)) return 1;
    return test::ReadFile(tree + "/mounted/keep.txt") == "keep" ? 0 : 2;
  });
  if (result == test::kNoMountNamespace) GTEST_SKIP() << "no private mount namespace";
  EXPECT_EQ(result, 0);
}

TEST(FileOps, SingleFileAndFolderRemovalsAnswerTheSystemError) {
  const ScratchFolder scratch;
  mkdir((scratch / "full").c_str(), 0755);
  test::WriteFile(scratch / "full/file", "x");
  // The order matters: the folder is refused while it holds a file and goes only after that file
  // has been removed.
  EXPECT_EQ(RemoveEmptyFolder(scratch / "full"), HResultFromErrno(ENOTEMPTY));
  EXPECT_EQ(RemoveFile(scratch / "missing"), HResultFromErrno(ENOENT));
  EXPECT_EQ(RemoveFile(scratch / "full/file"), S_OK);
  EXPECT_EQ(RemoveEmptyFolder(scratch / "full"), S_OK);
  EXPECT_FALSE(PathExists(scratch / "full"));
}

TEST(FileOps, MakeWritableGivesTheOwnerWriteAccess) {
  const ScratchFolder scratch;
  const std::string file = scratch / "file";
  test::WriteFile(file, "x");
  chmod(file.c_str(), 0444);
  ASSERT_EQ(MakeWritable(file), S_OK);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Only the owner's write bit is added: 0444 with 0200 gives 0644.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(MakeWritable(scratch / "missing"), S_OK);
  // Through a link nothing changes: neither the link nor its target.
  chmod(file.c_str(), 0444);
  symlink(file.c_str(), (scratch / "link").c_str());
  EXPECT_EQ(MakeWritable(scratch / "link"), S_OK);
  // stat follows the link, so this reads the target's mode, which must still be 0444.
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
}

}  // namespace
}  // namespace qv
