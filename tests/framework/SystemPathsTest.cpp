/*
 * Runs path checks, folder creation, read-only clearing and the drive root lookup against real
 * folders. Most cases compare exact HRESULTs, because a Win32 failure must keep its code inside
 * the result. The base folder is state shared through CThreadGlobals, so the AppBaseFolder fixture
 * saves and restores it around each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/core/Globals.h"
#include "framework/system/SystemPaths.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

using qv::test::ScratchFolder;

// Answers false for a missing path as well as for a file; stat follows links, so a link to a
// folder counts as one.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(SystemPaths, LongPathsAreCheckedAndCopiedUnchanged) {
  const std::string long247 = "/" + std::string(246, 'a');
  const std::string long248 = "/" + std::string(247, 'b');
  // One slash and 32766 letters make 32767 characters, the longest path accepted below; a single
  // character more gives E_FAIL.
  const std::string longest = "/" + std::string(32766, 'c');
  // The explicit length 4 keeps the zero byte inside the string; built from the literal alone, it
  // would end after "/a".
  struct Case {
    std::string path;
    qv::HRESULT hr;
  } cases[] = {
      {"", qv::E_FAIL},
      {"a", qv::E_FAIL},
      {"/", qv::S_OK},
      {"ab", qv::S_OK},
      {"/home/me\\notes/", qv::S_OK},
      {"//server/share/folder", qv::S_OK},
      {long247, qv::S_OK},
      {long248, qv::S_OK},
      {longest, qv::S_OK},
      {longest + "d", qv::E_FAIL},
      {std::string("/a\0b", 4), qv::E_INVALIDARG},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(MakeLongPath(c.path, out), c.hr) << c.path.size();
    // A refused path must leave the output as it was.
    EXPECT_EQ(out, c.hr == qv::S_OK ? c.path : "untouched") << c.path.size();
  }
}

TEST(SystemPaths, FolderFailuresAreWin32HResults) {
  const ScratchFolder scratch;
  ASSERT_EQ(CreateFolder(scratch / "one"), qv::S_OK);
  // 0x800700B7 carries 0xB7 = 183, already exists. The one-character path gives E_FAIL, as in
  // MakeLongPath.
  struct Case {
    std::string path;
    uint32_t hr;
  } cases[] = {
      {scratch / "one", 0x800700B7},
      {scratch / "missing/two", 0x80070002},
      {"x", 0x80004005},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(CreateFolder(c.path)), c.hr) << c.path;
}

TEST(SystemPaths, ParentsAreCreatedBelowWhatExists) {
  const ScratchFolder scratch;
  EXPECT_EQ(CreateFolderWithParents(scratch / "share/a/b/"), qv::S_OK);
  EXPECT_TRUE(IsFolder(scratch / "share/a/b"));
  // Repeating the call succeeds, whereas CreateFolder reports an existing folder as an error.
  EXPECT_EQ(CreateFolderWithParents(scratch / "share/a/b"), qv::S_OK);
  // The separator decides where the parent ends: with '|', "r/s|t" creates "r/s" and leaves "t"
  // alone.
  struct Case {
    char separator;
    std::string path;
    std::string folder;
  } cases[] = {
      {'/', scratch / "p/q/file.txt", scratch / "p/q"},
      {'|', scratch / "r/s|t", scratch / "r/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CreateParentFolder(c.separator, c.path), qv::S_OK) << c.path;
    EXPECT_TRUE(IsFolder(c.folder)) << c.folder;
    EXPECT_FALSE(IsFolder(c.path)) << c.path;
  }
  // Neither path names a parent that needs creating, which counts as success.
  for (const char* path : {"file.txt", "/file.txt"})
    EXPECT_EQ(CreateParentFolder('/', path), qv::S_OK);
}

TEST(SystemPaths, ReadOnlyIsClearedAndMissingPathsCountAsDone) {
  const ScratchFolder scratch;
  const std::string file = scratch / "locked";
  qv::test::WriteFile(file, "x");
  chmod(file.c_str(), 0444);
  EXPECT_EQ(ClearReadOnlyAttribute(file), qv::S_OK);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(ClearReadOnlyAttribute(scratch / "missing"), qv::S_OK);
}

class AppBaseFolder : public testing::Test {
 protected:
  void TearDown() override { CThreadGlobals::Instance().SetBaseFolder(saved_); }
  static void Set(const std::string& folder) { CThreadGlobals::Instance().SetBaseFolder(folder); }

 private:
  // Read while the fixture is constructed, so before a test body can call Set.
  std::string saved_ = CThreadGlobals::Instance().BaseFolder();
};

TEST_F(AppBaseFolder, TheDriveRootIsTheMountPointOfTheBaseFolder) {
  const ScratchFolder scratch;
  // stat -c %m prints the mount point, so the expected root follows the machine's own mount
  // layout.
  for (const std::string& folder :
       {scratch.Path(), std::string("/proc/self"), std::string("/dev/shm")}) {
    Set(folder);
    std::string root;
    ASSERT_EQ(GetAppDriveRoot(root), qv::S_OK) << folder;
    EXPECT_EQ(root, qv::test::ToolOutput("stat -c %m '" + folder + "'")) << folder;
  }
  std::string root;
  Set(scratch / "missing");
  EXPECT_EQ(static_cast<uint32_t>(GetAppDriveRoot(root)), 0x80070002u);
  // An empty base folder gives plain E_FAIL, unlike the missing folder above, which keeps Win32
  // code 2.
  Set("");
  EXPECT_EQ(GetAppDriveRoot(root), qv::E_FAIL);
}

}  // namespace
