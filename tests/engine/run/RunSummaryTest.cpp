// The second line of a run's summary over two real folders: the deletions
// the run carried out, the items changed on more than one side, the items
// that ended in error and the entries no job keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/operations/OperationErrorRules.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/ErrorGroups.h"
#include "platform/ErrorCodes.h"
#include "tests/support/FolderRun.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLimit = 100 * 1024;
constexpr const char* kChangesLine = "Job \"Photos\": ";

// The run's lines that begin like the summary's second line.
std::vector<std::string> ChangeLines(const FolderRun& run) {
  std::vector<std::string> found;
  for (const std::string& line : run.Lines())
    if (line.rfind(kChangesLine, 0) == 0 && line.find(" deleted, ") != std::string::npos)
      found.push_back(line);
  return found;
}

class RunSummary : public testing::Test {
 protected:
  RunSummary() { m_Run.IgnoreWarnings(); }
  void MakeAlike(const FolderContents& base) {
    Put(m_Run.L(), base, kBaseTime);
    ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
    ASSERT_EQ(Differences(m_Run.L(), m_Run.R()), std::vector<std::string>{});
  }

  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  FolderRun m_Run;
};

TEST_F(RunSummary, ARunWithoutChangesCountsNothing) {
  MakeAlike({{"a.txt", "a"}, {"d", kFolderEntry}, {"d/b.txt", "b"}});
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  const std::vector<std::string> lines = m_Run.Lines();
  ASSERT_GE(lines.size(), 2u);
  // Right after the copy counts, at the same place in the log.
  EXPECT_NE(lines[lines.size() - 2].find(" files processed, "), std::string::npos)
      << m_Run.AllLines();
  EXPECT_EQ(lines.back(), "Job \"Photos\": 0 deleted, 0 conflicts, 0 errors, 0 left out")
      << m_Run.AllLines();
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(RunSummary, TheDeletionsConflictsAndFailedItemsOfARunAreCounted) {
  MakeAlike({{"gone.txt", "g"},
             {"both.txt", "b"},
             {"kept.txt", "k"},
             {"d", kFolderEntry},
             {"d/y.txt", "y"}});
  // Deleted on the left, unchanged on the right: deleted there.
  fs::remove(m_Run.L("gone.txt"));
  // Changed on both sides: the later change wins, the other is kept as a version.
  Put(m_Run.L(), {{"both.txt", "the left's older change"}}, -600);
  Put(m_Run.R(), {{"both.txt", "the right's later change"}}, -60);
  // A folder that became a file on the left while a file in it changed on
  // the right: the file is a second conflict, and keeps its folder.
  fs::remove_all(m_Run.L("d"));
  Put(m_Run.L(), {{"d", "now a file"}}, -600);
  Put(m_Run.R(), {{"d/y.txt", "y changed on the right"}}, -60);
  // Two new files too large to be written: both fail.
  Put(m_Run.L(), {{"large 1.bin", std::string(kLimit * 2, 'a')},
                  {"large 2.bin", std::string(kLimit * 2, 'b')}},
      -60);

  // Skipped at once rather than retried, as a full disk would be.
  for (const Win32Code code : {112u, 223u}) {
    const COptionNodePtr rule = GetManagementError(
        m_Run.job.Peek(), GetErrorGroupByCode(static_cast<uint32_t>(HResultFromWin32(code))));
    ASSERT_NE(rule.Peek(), nullptr);
    rule.Peek()->ResetValue(std::to_string(kHandlingSkip));
  }
  {
    const FileSizeLimit limit(kLimit);
    ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  }
  EXPECT_FALSE(fs::exists(m_Run.R("gone.txt")));
  EXPECT_EQ(ReadFile(m_Run.L("both.txt")), "the right's later change");
  EXPECT_EQ(ReadFile(m_Run.L("d/y.txt")), "y changed on the right");
  EXPECT_EQ(ChangeLines(m_Run), std::vector<std::string>{
                                    "Job \"Photos\": 1 deleted, 2 conflicts, 2 errors, 0 left out"})
      << m_Run.AllLines();
}

// What no job keeps is counted once for every run that finds it, however
// many folders of either side hold it.
TEST_F(RunSummary, EveryEntryLeftOutIsCountedOncePerRun) {
  MakeAlike({{"a.txt", "a"}, {"d", kFolderEntry}, {"d/b.txt", "b"}});
  for (const std::string& pipe : {m_Run.L("pipe"), m_Run.L("d/pipe"), m_Run.R("d/other pipe")})
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
    EXPECT_EQ(ChangeLines(m_Run).back(),
              "Job \"Photos\": 0 deleted, 0 conflicts, 0 errors, 3 left out")
        << "run " << run << "\n"
        << m_Run.AllLines();
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_Run.R("pipe"))));
}

}  // namespace
}  // namespace qv::test
