// Runs over two real folders for the cases that need more than a change
// and a run: a first run over differing files, a folder replaced by a file
// (the other changes of kind are rows of the table of changes), a one-way
// job, and a folder whose stored state is cut short.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/decisions/Warnings.h"
#include "engine/operations/OperationErrorRules.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/FolderRun.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class TwoFolderCases : public testing::Test {
 protected:
  TwoFolderCases() { m_Run.IgnoreWarnings(); }
  void MakeAlike(const FolderContents& base) {
    Put(m_Run.L(), base, kBaseTime);
    ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
    ASSERT_EQ(Differences(m_Run.L(), m_Run.R()), std::vector<std::string>{});
  }
  void ExpectNoErrors() {
    EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
  }

  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  FolderRun m_Run;
};

TEST_F(TwoFolderCases, AFirstRunOverDifferingFilesIsAConflict) {
  Put(m_Run.L(), {{"a.txt", "left"}}, -600);
  Put(m_Run.R(), {{"a.txt", "right!"}}, -60);
  // Equal in size and time: equal, whatever the other's history.
  Put(m_Run.L(), {{"same.txt", "s"}}, -60);
  Put(m_Run.R(), {{"same.txt", "s"}}, -60);
  m_Run.SetWarningRule(kWarningImportantFile, kWarningAsk);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kAsked) << m_Run.AllLines();
  ASSERT_EQ(m_Run.Questions().size(), 1u) << m_Run.AllLines();
  EXPECT_TRUE(m_Run.AnyLineHas("a.txt")) << m_Run.AllLines();
  EXPECT_EQ(ReadFile(m_Run.L("a.txt")), "left");
  ASSERT_TRUE(m_Run.Answer(*m_Run.Questions().front(), COMMAND_IGNORE));
  ASSERT_EQ(m_Run.Continue(), RunEnd::kFinished) << m_Run.AllLines();
  EXPECT_EQ(Differences(m_Run.L(), m_Run.R()), std::vector<std::string>{}) << m_Run.AllLines();
  EXPECT_EQ(ReadFile(m_Run.L("a.txt")), "right!");
  ExpectNoErrors();
}

TEST_F(TwoFolderCases, AFolderReplacedByAFileInLReplacesItInR) {
  MakeAlike({{"d", kFolderEntry}, {"d/x.txt", "x"}, {"d/y.txt", "y"}, {"b.txt", "b"}});
  fs::remove_all(m_Run.L("d"));
  Put(m_Run.L(), {{"d", "now a file"}}, -60);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  const FolderContents expected = {{"d", "now a file"}, {"b.txt", "b"}};
  EXPECT_EQ(ContentsOf(m_Run.L()), expected) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), expected) << m_Run.AllLines();
  ExpectNoErrors();
}

// Folders replaced by files on both sides while other files copy: every
// call on a folder's storage runs on the job's worker, one at a time, as a
// remote session needs; the emptied folder a file replaces goes there too,
// never on the loop's thread.
TEST_F(TwoFolderCases, FoldersReplacedByFilesWhileOthersCopyUseEachStorageOnTheWorkerAlone) {
  MakeAlike({{"d", kFolderEntry}, {"d/x.txt", "x"}, {"e", kFolderEntry}, {"e/y.txt", "y"},
             {"b.txt", "b"}});
  fs::remove_all(m_Run.L("d"));
  Put(m_Run.L(), {{"d", "d is a file"}, {"l1.txt", "new in L"}, {"l2.txt", "also new in L"}}, -60);
  fs::remove_all(m_Run.R("e"));
  Put(m_Run.R(), {{"e", "e is a file"}, {"r1.txt", "new in R"}}, -60);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  const FolderContents expected = {{"d", "d is a file"},      {"e", "e is a file"},
                                   {"b.txt", "b"},            {"l1.txt", "new in L"},
                                   {"l2.txt", "also new in L"}, {"r1.txt", "new in R"}};
  EXPECT_EQ(ContentsOf(m_Run.L()), expected) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), expected) << m_Run.AllLines();
  EXPECT_GT(m_Run.StorageThreads().Calls(), 0u) << "the folders' storages were not watched";
  EXPECT_EQ(m_Run.StorageThreads().CallsOnLoopThread(), std::vector<std::string>{});
  EXPECT_EQ(m_Run.StorageThreads().Overlaps(), 0u);
  ExpectNoErrors();
}

TEST_F(TwoFolderCases, AOneWayJobMakesRFollowLWhateverTheTimes) {
  MakeAlike({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
  Put(m_Run.R(), {{"a.txt", "newer in R"}, {"extra.txt", "only in R"}}, -60);
  fs::remove(m_Run.R("b.txt"));
  Put(m_Run.L(), {{"c.txt", "older edit in L"}}, 2 * kBaseTime);
  m_Run.SetOneWayFrom(0);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  const FolderContents expected = {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "older edit in L"}};
  EXPECT_EQ(ContentsOf(m_Run.L()), expected) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), expected) << m_Run.AllLines();
  ExpectNoErrors();
}

TEST_F(TwoFolderCases, AOneWayJobAsksBeforeItOverwritesNewerDataOrDeletes) {
  MakeAlike({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
  Put(m_Run.R(), {{"a.txt", "newer in R"}, {"extra.txt", "only in R"}}, -60);
  m_Run.SetOneWayFrom(0);
  m_Run.SetWarningRule(kWarningImportantFile, kWarningAsk);
  m_Run.SetWarningRule(kWarningDeletion, kWarningAsk);
  const FolderContents right = ContentsOf(m_Run.R());
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kAsked) << m_Run.AllLines();
  ASSERT_EQ(m_Run.Continue(2), RunEnd::kAsked) << m_Run.AllLines();
  const std::vector<CUserMessage*> questions = m_Run.Questions();
  ASSERT_EQ(questions.size(), 2u) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), right);
  for (CUserMessage* question : questions) ASSERT_TRUE(m_Run.Answer(*question, COMMAND_IGNORE));
  ASSERT_EQ(m_Run.Continue(), RunEnd::kFinished) << m_Run.AllLines();
  EXPECT_EQ(Differences(m_Run.L(), m_Run.R()), std::vector<std::string>{}) << m_Run.AllLines();
  ExpectNoErrors();
}

// Without R's record of the last run, R's items are of unknown history: a
// deletion in L cannot be told from an item new in R, so it is never carried.
TEST_F(TwoFolderCases, ACutShortStateInRDeletesNothing) {
  MakeAlike({{"a.txt", "a"}, {"b.txt", "b"}});
  fs::remove(m_Run.L("a.txt"));
  const std::string state = m_Run.R("_QUELVAR/metadata.xml");
  ASSERT_TRUE(fs::exists(state));
  fs::resize_file(state, fs::file_size(state) / 2);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  const FolderContents expected = {{"a.txt", "a"}, {"b.txt", "b"}};
  EXPECT_EQ(ContentsOf(m_Run.L()), expected) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), expected) << m_Run.AllLines();
  // The item is named: its copy in R came back against the deletion.
  EXPECT_TRUE(m_Run.AnyLineHas("/a.txt")) << m_Run.AllLines();
  ExpectNoErrors();
}

TEST_F(TwoFolderCases, AnAnalysisDecidesButChangesNothing) {
  MakeAlike({{"a.txt", "a"}, {"b.txt", "b"}});
  Put(m_Run.L(), {{"a.txt", "changed"}}, -60);
  const FolderContents left = ContentsOf(m_Run.L()), right = ContentsOf(m_Run.R());
  ASSERT_EQ(m_Run.Analyse(), RunEnd::kFinished) << m_Run.AllLines();
  m_Run.Stop();
  EXPECT_EQ(ContentsOf(m_Run.L()), left) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), right) << m_Run.AllLines();
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  EXPECT_EQ(ReadFile(m_Run.R("a.txt")), "changed") << m_Run.AllLines();
  ExpectNoErrors();
}

}  // namespace
}  // namespace qv::test
