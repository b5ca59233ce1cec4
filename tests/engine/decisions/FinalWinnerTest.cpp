// Folders and their contents decided together in a job of two folders L (0)
// and R (1): a deleted folder kept for a changed file in it, a removal by a
// stronger choice that takes the contents along, and the rules that hide,
// exclude and pass decisions down.
#include <gtest/gtest.h>

#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/FinalWinner.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/decisions/DecisionTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

// Each test places current and stored states by hand, decides the items and then reads winners,
// authorities and booked actions. The error context is declared before the job, so it is still
// there while the job is destroyed.
class FinalWinners : public testing::Test {
 protected:
  void SetUp() override {
    // The tests delete and change files on purpose, so both warnings are set to ignore.
    m_Job.SetWarningRule(kWarningImportantFile, kWarningIgnore);
    m_Job.SetWarningRule(kWarningDeletion, kWarningIgnore);
    // The root item is decided here once, because items are decided after their parents.
    RecalculateProperWinnerAndUpdate(*m_Job.rootItem.Peek());
  }
  // Decided top down, as the analysis reaches them.
  void Decide(std::initializer_list<CSlnDoItemSync*> items) {
    // Callers list a folder before what is in it. Each item comes from the job at 767 and is moved
    // on to 768 once it has its decision.
    for (CSlnDoItemSync* item : items) {
      RecalculateProperWinnerAndUpdate(*item);
      item->SetCurrentState(768);
    }
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
  }

  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  DecisionJob m_Job;
};

// The folder and both files are gone from L. In R only one file differs from the last run, so the
// three items have to end with different winners although they belong together.
TEST_F(FinalWinners, AFolderDeletedInLIsKeptForAFileChangedInIt) {
  CSlnDoItemSync* folder = m_Job.Item("d");
  CSlnDoItemSync* changed = m_Job.Item("changed", folder);
  CSlnDoItemSync* untouched = m_Job.Item("untouched", folder);
  m_Job.Stored(folder, L, DecisionJob::Dir());
  m_Job.Now(folder, L, nullptr);
  m_Job.Unchanged(folder, R, DecisionJob::Dir());
  m_Job.Stored(changed, L, DecisionJob::File(1, kT0));
  m_Job.Now(changed, L, nullptr);
  m_Job.Stored(changed, R, DecisionJob::File(1, kT0));
  // Size and time both differ from the stored state: 1 to 2, and a hundred seconds later.
  m_Job.Now(changed, R, DecisionJob::File(2, kT1));
  m_Job.Stored(untouched, L, DecisionJob::File(1, kT0));
  m_Job.Now(untouched, L, nullptr);
  m_Job.Unchanged(untouched, R, DecisionJob::File(1, kT0));
  // Though the folder is decided before its files, the checks below expect its final winner to
  // take the changed one into account.
  Decide({folder, changed, untouched});

  // Its own decision is L's deletion.
  EXPECT_EQ(m_Job.FolderIndex(dynamic_cast<CSyncSuperTreeDoc*>(folder->m_DaProperWinner.GetPtr())),
            L);
  // The proper winner keeps the folder's own decision even after the final winner has turned the
  // other way.
  EXPECT_EQ(folder->m_ProperWinnerAuthority, authority::kAgreed);
  // Finally the folder comes back in L from R, with the changed file.
  EXPECT_EQ(m_Job.WinnerFolder(folder), R);
  EXPECT_EQ(folder->m_WinnerAuthority, authority::kConflict);
  // R still has the folder, so the only action is the one that creates it in L.
  EXPECT_EQ(m_Job.Plan(folder), (std::vector<Booked>{{kCreateFolderAction, L}}));
  EXPECT_EQ(m_Job.WinnerFolder(changed), R);
  EXPECT_EQ(m_Job.Plan(changed), (std::vector<Booked>{{kCopyAction, L}}));
  // The unchanged file follows L's deletion.
  EXPECT_EQ(m_Job.WinnerFolder(untouched), L);
  EXPECT_EQ(m_Job.Plan(untouched), (std::vector<Booked>{{kDeleteAction, R}}));
  // The final winner is a super tree, not a fixed choice, so the contents decide for themselves.
  // That is how the untouched file can follow L while its folder follows R.
  EXPECT_FALSE(HasDecisiveWinner(*folder));
}

TEST_F(FinalWinners, AStrongerRemovalTakesTheContentsAlong) {
  CSlnDoItemSync* folder = m_Job.Item("d");
  CSlnDoItemSync* changed = m_Job.Item("changed", folder);
  m_Job.Unchanged(folder, L, DecisionJob::Dir());
  m_Job.Unchanged(folder, R, DecisionJob::Dir());
  m_Job.Stored(changed, L, DecisionJob::File(1, kT0));
  m_Job.Now(changed, L, DecisionJob::File(2, kT1));
  m_Job.Unchanged(changed, R, DecisionJob::File(1, kT0));
  Decide({folder, changed});
  // The starting point: before the user's choice the file wins from L on its own, so the change
  // seen below comes from the folder.
  ASSERT_EQ(m_Job.WinnerFolder(changed), L);

  // With the last command authority at 0, the choice is expected to get the lowest user authority.
  m_Job.job->m_LastCommandAuthority = 0;
  // The choice is made on the folder alone; the file gets its new winner without being addressed.
  Invoke1(folder, M_AlternativeSelected, PR_Def, DaValue(WIN_REMOVE_ALL));
  EXPECT_EQ(folder->m_DaWinner.GetKey(), WIN_REMOVE_ALL);
  EXPECT_EQ(folder->m_WinnerAuthority, authority::kLowestUserChoice);
  // Removing everywhere has no winning side, so one deletion is booked for each folder.
  EXPECT_EQ(m_Job.Plan(folder), (std::vector<Booked>{{kDeleteAction, L}, {kDeleteAction, R}}));
  EXPECT_EQ(changed->m_DaWinner.GetKey(), WIN_REMOVE_ALL);
  EXPECT_EQ(changed->m_WinnerAuthority, authority::kLowestUserChoice);
  EXPECT_TRUE(HasDecisiveWinner(*folder));
  EXPECT_FALSE(m_Errors.HasError());
}

// The root item has the fixed winner WIN_NO_SYNC, which at other authorities would be decisive for
// the contents. Its own authority has to keep it from being so, or nothing below the root would be
// synchronised.
TEST_F(FinalWinners, TheRootItemSyncsNothingAndPassesNothingDown) {
  EXPECT_EQ(m_Job.rootItem->m_DaWinner.GetKey(), WIN_NO_SYNC);
  EXPECT_EQ(m_Job.rootItem->m_WinnerAuthority, authority::kRootItem);
  EXPECT_FALSE(HasDecisiveWinner(*m_Job.rootItem.Peek()));
  CSlnDoItemSync* file = m_Job.Item("f");
  // New in L, with no stored state on either side, so L is expected to win.
  m_Job.Now(file, L, DecisionJob::File(1, kT0));
  m_Job.Now(file, R, nullptr);
  Decide({file});
  EXPECT_EQ(m_Job.WinnerFolder(file), L);
}

// The same name is placed directly below the root and once more inside "d". The upper one is
// decisive for its content; the deeper one is hidden with an authority that is not, so the new
// file inside it still wins from L.
TEST_F(FinalWinners, NamesNeverSynchronisedAreHiddenStronglyOnlyBelowTheRoot) {
  CSlnDoItemSync* top = m_Job.Item("_QUELVAR");
  CSlnDoItemSync* folder = m_Job.Item("d");
  CSlnDoItemSync* deep = m_Job.Item("_QUELVAR", folder);
  CSlnDoItemSync* inside = m_Job.Item("x", deep);
  for (CSlnDoItemSync* item : {top, folder, deep}) {
    m_Job.Unchanged(item, L, DecisionJob::Dir());
    m_Job.Unchanged(item, R, DecisionJob::Dir());
  }
  m_Job.Now(inside, L, DecisionJob::File(1, kT0));
  m_Job.Now(inside, R, nullptr);
  Decide({top, folder, deep, inside});
  EXPECT_EQ(top->m_DaWinner.GetKey(), WIN_HIDE);
  EXPECT_EQ(top->m_WinnerAuthority, authority::kHiddenBelowRoot);
  EXPECT_TRUE(HasDecisiveWinner(*top));
  EXPECT_EQ(deep->m_ProperWinnerAuthority, authority::kHiddenDeep);
  EXPECT_FALSE(HasDecisiveWinner(*deep));
  EXPECT_EQ(m_Job.WinnerFolder(inside), L);
}

// Builds A, A/A and A/A/A. The second level is still an ordinary unchanged folder; the third is
// taken as an endless loop and hidden.
TEST_F(FinalWinners, AFolderRepeatingItsAncestorsIsHidden) {
  CSlnDoItemSync* parent = m_Job.rootItem.Peek();
  std::vector<CSlnDoItemSync*> chain;
  for (int level = 0; level < 3; ++level) {
    parent = m_Job.Item("A", parent);
    for (int folder : {L, R}) m_Job.Unchanged(parent, folder, DecisionJob::Dir());
    chain.push_back(parent);
  }
  // The chain runs from the top down, so each folder is decided after its ancestors. The states
  // stay at 767, since only the proper winners are read.
  for (CSlnDoItemSync* item : chain) RecalculateProperWinnerAndUpdate(*item);
  EXPECT_EQ(chain[1]->m_DaProperWinner.GetKey(), WIN_NO_SYNC);
  EXPECT_EQ(chain[2]->m_DaProperWinner.GetKey(), WIN_HIDE);
  EXPECT_EQ(chain[2]->m_ProperWinnerAuthority, authority::kEndlessLoop);
}

TEST_F(FinalWinners, AFolderRejectedAtTheProperLevelPassesItsExclusionDown) {
  CSlnDoItemSync* folder = m_Job.Item("d");
  CSlnDoItemSync* file = m_Job.Item("f", folder);
  m_Job.Unchanged(folder, L, DecisionJob::Dir());
  m_Job.Stored(folder, R, DecisionJob::Dir());
  m_Job.Now(folder, R, nullptr);
  m_Job.Now(file, L, DecisionJob::File(1, kT0));
  m_Job.Now(file, R, nullptr);
  // Only the folder is decided here. The file has to wait until the exclusion is in place, or it
  // would be decided without it.
  Decide({folder});
  ExcludeItemFromSync(*folder);
  // The proper winner and its authority are written by hand, so that the exclusion stands at the
  // folder's own level too and not just in its final winner.
  folder->m_DaProperWinner = DaValue(WIN_NO_SYNC);
  folder->m_ProperWinnerAuthority = authority::kExcluded;
  Decide({file});
  EXPECT_EQ(file->m_DaWinner.GetKey(), WIN_NO_SYNC);
  EXPECT_EQ(file->m_WinnerAuthority, authority::kExcluded);
  // The file is new in L and would otherwise be copied to R, so an empty plan shows that the
  // exclusion reached it.
  EXPECT_TRUE(m_Job.Plan(file).empty());
  EXPECT_TRUE(HasDecisiveWinner(*folder));
}

TEST_F(FinalWinners, ItemsThatFailedKeepTheirFolderAndAreLeftAlone) {
  // Names a case-folding job cannot tell apart fail; their folder was
  // deleted in R, yet neither it nor they are touched anywhere.
  CSlnDoItemSync* folder = m_Job.Item("d");
  CSlnDoItemSync* clash = m_Job.Item("a.txt", folder);
  m_Job.Unchanged(folder, L, DecisionJob::Dir());
  m_Job.Stored(folder, R, DecisionJob::Dir());
  m_Job.Now(folder, R, nullptr);
  m_Job.Now(clash, L, DecisionJob::File(1, kT0));
  m_Job.Now(clash, R, nullptr);
  // The failure is set by hand before anything is decided; no second, clashing name is created.
  clash->m_bNoItemError = 0;
  Decide({folder, clash});
  EXPECT_EQ(clash->m_DaWinner.GetKey(), WIN_NO_SYNC);
  EXPECT_TRUE(m_Job.Plan(clash).empty());
  // On its own the folder would follow R's deletion and be removed in L. The failed item in it
  // forces it to stay.
  EXPECT_EQ(folder->m_DaWinner.GetKey(), WIN_NO_SYNC);
  EXPECT_EQ(folder->m_WinnerAuthority, authority::kForced);
  EXPECT_TRUE(m_Job.Plan(folder).empty());
}

}  // namespace
}  // namespace qv::test
