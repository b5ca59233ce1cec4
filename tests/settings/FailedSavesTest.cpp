// Every failed save tells the user why and where, in words the user can read.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "XMLTestSupport.h"
#include "framework/values/DaUTF8String.h"
#include "settings/documents/XMLFiles.h"
#include "settings/model/AppSettingsFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::FileSizeLimit;

// 200 strings of 1000 characters make at least 200,000 bytes, far above the 16,384 bytes that the
// size limit below allows, so that save is bound to fail.
DaValue LargeList() {
  CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
  for (int i = 0; i < 200; ++i)
    list->AddTail(DaValue(CSPtr(NewDaUTF8String(std::string(1000, 'b')))));
  return DaValue(CSPtr(list));
}

class FailedSavesTest : public ::testing::Test {
 protected:
  test::StagedApplicationFolder staged_;
  CTTPtr<CLocMaster> master_ = test::NewLocMaster();
  // Takes master_, which therefore has to be declared before it. The messages expected below are
  // the English texts it provides.
  test::ScopedGlobalLocMaster english_{master_};
  test::ScratchFolder folder_;
};

TEST_F(FailedSavesTest, AFileThatCannotBeWrittenGivesOneLineWithReasonCodeAndPath) {
  const std::string path = folder_ / "default profile.xml";
  test::WriteFile(path, "old profile");
  ScopedErrorContext errors;
  {
    // The limit lasts only for this block, so the checks after it run without it.
    const FileSizeLimit limit(16 * 1024);
    EXPECT_FALSE(SaveObjectTreeToFile(path, LargeList(), kPlainPacking));
  }
  // Comparing the whole list also proves that just one error was reported. In the code, 8007 marks
  // a Win32 error and df is its number, 223.
  EXPECT_EQ(errors.ErrorTexts(),
            std::vector<std::string>{"The file \"" + path +
                                     "\" could not be written: The file size exceeds the limit "
                                     "allowed and cannot be saved. (800700df)"});
  // The failed save must leave the earlier file whole, not truncated or half overwritten.
  EXPECT_EQ(test::ReadFile(path), "old profile");
}

TEST_F(FailedSavesTest, SavingIntoAMissingPlaceIsReported) {
  // A regular file stands where the path needs a folder, so the folders below it cannot be
  // created, whatever rights the user has.
  test::WriteFile(folder_ / "file", "x");
  const std::string path = folder_ / "file/below/default settings.xml";
  CTTPtr<CAppSettings> settings = MakeNewObject<CAppSettings>();
  ScopedErrorContext errors;
  EXPECT_FALSE(SaveAppSettingsFile(*settings.Peek(), path));
  ASSERT_EQ(errors.ErrorTexts().size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the reason that follows is left open.
  EXPECT_EQ(errors.ErrorTexts()[0].rfind("The file \"" + path + "\" could not be written: ", 0), 0u)
      << errors.ErrorTexts()[0];
}

TEST_F(FailedSavesTest, SavingIntoAReadOnlyFileSystemIsReported) {
  const std::string disk = folder_ / "disk";
  std::filesystem::create_directory(disk);
  // A read-only mount refuses writes even to root, which permission bits would not. Mounting
  // itself needs privileges, hence the skip.
  if (mount("tmpfs", disk.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "a read-only file system cannot be mounted here";
  const std::string path = disk + "/default settings.xml";
  ScopedErrorContext errors;
  EXPECT_FALSE(SaveObjectTreeToFile(path, LargeList(), kPlainPacking));
  // Unmounts before the scratch folder is cleaned up. The check above is an EXPECT, because an
  // ASSERT would return early and leave the mount behind.
  umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(errors.ErrorTexts(),
            std::vector<std::string>{"The file \"" + path +
                                     "\" could not be written: The media is write protected. "
                                     "(80070013)"});
}

// Error texts name source files as they lie in the source tree, not where
// the tree was built.
TEST_F(FailedSavesTest, SourceLocationsInErrorTextsAreRelativeToTheSourceTree) {
  ScopedErrorContext errors;
  DaValue value;
  // A plain number is not something the reader can read a document from, so the call fails with an
  // error that carries its source location.
  EXPECT_FALSE(MakeNewObject<CXMLReader>()->Deserialize(DaValue(1), value));
  ASSERT_EQ(errors.ErrorTexts().size(), 1u);
  // The prefix ends at the colon before the line number, so edits to the reader do not break the
  // test.
  EXPECT_EQ(errors.ErrorTexts()[0].rfind("General Error: settings/documents/XMLReader.cpp:", 0), 0u)
      << errors.ErrorTexts()[0];
}

}  // namespace
}  // namespace qv
