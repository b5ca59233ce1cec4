/*
 * Folder creation is checked against a real scratch tree, by result code and by what stat then
 * finds. MakeFolder makes a single level and reports an existing folder as an error, while the two
 * functions that make parents count an existing folder as success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Folders.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(Folders, MakeFolderCreatesOneLevel) {
  const ScratchFolder scratch;
  EXPECT_EQ(MakeFolder(scratch / "one/"), S_OK);
  EXPECT_TRUE(IsFolder(scratch / "one"));
  EXPECT_EQ(MakeFolder(scratch / "one"), HResultFromErrno(EEXIST));
  EXPECT_EQ(MakeFolder(scratch / "missing/two"), HResultFromErrno(ENOENT));
  // A bare name without any separator is answered with E_FAIL rather than a code made from errno.
  EXPECT_EQ(MakeFolder("x"), E_FAIL);
}

TEST(Folders, MakeFolderWithParentsCreatesEveryMissingLevel) {
  const ScratchFolder scratch;
  EXPECT_EQ(MakeFolderWithParents(scratch / "a/b/c/"), S_OK);
  EXPECT_TRUE(IsFolder(scratch / "a/b/c"));
  EXPECT_EQ(MakeFolderWithParents(scratch / "a/b/c"), S_OK);
  EXPECT_EQ(MakeFolderWithParents(scratch.Path()), S_OK);
}

TEST(Folders, MakeFolderWithParentsFailsOnAFileInTheWay) {
  const ScratchFolder scratch;
  test::WriteFile(scratch / "file", "x");
  EXPECT_EQ(MakeFolderWithParents(scratch / "file"), HResultFromErrno(EEXIST));
  // A file used as a folder gives EEXIST here, not the ENOTDIR that mkdir would report for the
  // same path.
  EXPECT_EQ(MakeFolderWithParents(scratch / "file/sub"), HResultFromErrno(EEXIST));
  EXPECT_EQ(test::ReadFile(scratch / "file"), "x");
}

TEST(Folders, MakeParentFolderCreatesWhatComesBeforeTheLastSeparator) {
  const ScratchFolder scratch;
  EXPECT_EQ(MakeParentFolder('/', scratch / "p/q/file.txt"), S_OK);
  EXPECT_TRUE(IsFolder(scratch / "p/q"));
  EXPECT_FALSE(IsFolder(scratch / "p/q/file.txt"));
  // Another separator than the path's own: the text before the last '|'.
  EXPECT_EQ(MakeParentFolder('|', scratch / "r/s|t"), S_OK);
  EXPECT_TRUE(IsFolder(scratch / "r/s"));
  // With no text, or only the root, before the last separator there is nothing to make, and that
  // is success.
  EXPECT_EQ(MakeParentFolder('/', "file.txt"), S_OK);
  EXPECT_EQ(MakeParentFolder('/', "/file.txt"), S_OK);
}

}  // namespace
}  // namespace qv
