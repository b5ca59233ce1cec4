// Warnings by mode and kind, the question's buttons, the item's entry, and
// each folder's place on the graph after execution.
#include <gtest/gtest.h>

#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/SyncGraph.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessageButtons.h"
#include "tests/engine/decisions/DecisionTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

// Runs each test on a fresh job m_Job of the folders L and R. Items get their stored and present
// states first, then a winner, and only then does CheckUpWarnings judge them.
class Warnings : public testing::Test {
 protected:
  // The root item is decided before any item below it; tests that build a job of their own repeat
  // this step.
  void SetUp() override { RecalculateProperWinnerAndUpdate(*m_Job.rootItem.Peek()); }
  // A file deleted in L and unchanged in R.
  CSlnDoItemSync* Deleted() {
    CSlnDoItemSync* file = m_Job.Item("gone.txt");
    m_Job.Stored(file, L, DecisionJob::File(1, kT0));
    // A null present state beside a stored one is what makes the file deleted.
    m_Job.Now(file, L, nullptr);
    m_Job.Unchanged(file, R, DecisionJob::File(1, kT0));
    RecalculateProperWinnerAndUpdate(*file);
    return file;
  }
  // A file changed on both sides.
  CSlnDoItemSync* Conflict() {
    CSlnDoItemSync* file = m_Job.Item("both.txt");
    for (int folder : {L, R}) {
      m_Job.Stored(file, folder, DecisionJob::File(1, kT0));
      // With L as 0 and R as 1, L holds size 2 at kT1 and R size 3 ten seconds later, so the two
      // changes differ in size and time and cannot pass for the same.
      m_Job.Now(file, folder, DecisionJob::File(2 + folder, kT1 + folder * 10 * kSecond));
    }
    RecalculateProperWinnerAndUpdate(*file);
    return file;
  }
  CUserMessage* Entry(CSlnDoItemSync* item) {
    // Null if the item has no entry or its message is of another class.
    return dynamic_cast<CUserMessage*>(item->m_SyncItemMessagePtr.Get());
  }
  CID EntryState(CSlnDoItemSync* item) {
    // A missing entry and an entry without a state both give NullCID, so the caller cannot tell
    // them apart.
    const DaValue* state = Entry(item) ? Entry(item)->Lookup(ATTR_USIS) : nullptr;
    return state ? state->GetKey() : NullCID;
  }

  // The job comes last, so it is built after these helpers and destroyed before them.
  ScopedBackgroundOperation m_Workers;
  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  DecisionJob m_Job;
};

struct ModeCase {
  int32_t mode;
  // The value CheckUpWarnings must return: true while the item is held back.
  bool holds;
  size_t questions;
  size_t informations;
  // Stands for two results at once: the authority kExcluded and an empty plan.
  bool excluded;
  bool stopped;
};

TEST_F(Warnings, EachModeOfADeletionWarningThatLetsTheJobGoOn) {
  // Stopping is the job's; AMissingRuleStopsTheJob sees it asked for.
  const ModeCase cases[] = {{kWarningAsk, true, 1, 0, false, false},
                            {kWarningIgnore, false, 0, 1, false, false},
                            {kWarningExclude, false, 0, 1, true, false}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new job for each mode keeps the counts of questions and informations from adding up over
    // the loop.
    DecisionJob job;
    RecalculateProperWinnerAndUpdate(*job.rootItem.Peek());
    job.SetWarningRule(kWarningDeletion, c.mode);
    CSlnDoItemSync* file = job.Item("gone.txt");
    ASSERT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
    job.Stored(file, L, DecisionJob::File(1, kT0));
    job.Now(file, L, nullptr);
    job.Unchanged(file, R, DecisionJob::File(1, kT0));
    RecalculateProperWinnerAndUpdate(*file);
    // If the file were not seen as deleted, another rule than the one set would be tested.
    ASSERT_EQ(file->m_DaRecentModificationUSIS.GetKey(), USIS_SyncItemDeleted);
    EXPECT_EQ(CheckUpWarnings(*file), c.holds);
    EXPECT_EQ(job.QuestionCount(), c.questions);
    EXPECT_EQ(job.InformationTexts().size(), c.informations);
    EXPECT_EQ(file->m_WinnerAuthority == authority::kExcluded, c.excluded);
    // Of the three modes only exclusion empties the plan; an open question leaves it standing.
    EXPECT_EQ(job.Plan(file).empty(), c.excluded);
    if (c.informations == 1) {
      const std::string text = job.InformationTexts()[0];
      EXPECT_NE(text.find("/gone.txt"), std::string::npos) << text;
      EXPECT_EQ(text.find("stopped") != std::string::npos, c.stopped) << text;
    }
  }
}

TEST_F(Warnings, AMissingRuleStopsTheJob) {
  CSlnDoItemSync* file = Conflict();
  ASSERT_EQ(file->m_WinnerAuthority, authority::kConflict);
  // Without its setting the warning has no mode to follow, and the outcome is the strict one: the
  // item is held and the text tells of a stop.
  m_Job.job->m_Settings->warning_man_important_file.Release();
  EXPECT_TRUE(CheckUpWarnings(*file));
  ASSERT_EQ(m_Job.InformationTexts().size(), 1u);
  EXPECT_NE(m_Job.InformationTexts()[0].find("stopped"), std::string::npos);
}

TEST_F(Warnings, TheQuestionOffersItsEightButtonsInOrder) {
  m_Job.SetWarningRule(kWarningImportantFile, kWarningAsk);
  CSlnDoItemSync* file = Conflict();
  ASSERT_TRUE(CheckUpWarnings(*file));
  auto* question = dynamic_cast<CUserMessage*>(file->m_ImportantMessagePtr.Get());
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->m_Severity, kQuestionSeverity);
  EXPECT_EQ(question->Lookup(ATTR_LINKED_SOLUTION)->GetPtr(), file);
  std::vector<CID> commands;
  std::vector<int32_t> kinds;
  CTTPtr<CUserMessageButtons> buttons = question->GetButtons();
  for (Position at = buttons->GetHeadPosition(); at;) {
    auto* button = dynamic_cast<CUserMessageButton*>(buttons->GetNext(at).GetPtr());
    commands.push_back(button->m_CommandID);
    kinds.push_back(button->m_nKind);
  }
  EXPECT_EQ(commands,
            (std::vector<CID>{COMMAND_IGNORE, COMMAND_EXCLUDE, COMMAND_STOP, COMMAND_SHOW_ITEM,
                              COMMAND_SET_ERROR_HANDLING, COMMAND_MESSAGES_INFO, COMMAND_IGNORE_ALL,
                              COMMAND_EXCLUDE_ALL}));
  // The first three, which settle this one item or stop the job, are of kind 0 and the other five
  // of kind 1.
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 1}));
  // The link ID goes with the open question; the same call gives NullCID after the choice.
  EXPECT_NE(InvokeGet(file, M_GetLinkID).GetKey(), NullCID);

  // The user's choice withdraws the question.
  Invoke1(file, M_AlternativeSelected, PR_Def, DaValue(WIN_NO_SYNC));
  EXPECT_FALSE(file->m_ImportantMessagePtr);
  EXPECT_EQ(InvokeGet(file, M_GetLinkID).GetKey(), NullCID);
  EXPECT_EQ(file->CurrentState(), 768);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(Warnings, AnExcludedItemIsShownExcludedAndWarnsNoMore) {
  m_Job.SetWarningRule(kWarningDeletion, kWarningExclude);
  CSlnDoItemSync* file = Deleted();
  EXPECT_FALSE(CheckUpWarnings(*file));
  EXPECT_EQ(EntryState(file), USIS_SyncItemExcluded);
  EXPECT_EQ(Entry(file)->m_Severity, kItemEntrySeverity);
  // Told of the rule the job would stop and release the item asked again.
  m_Job.SetWarningRuleUnheard(kWarningDeletion, kWarningStop);
  // The exclusion already made holds, so the new mode has no effect and the one information stays
  // the only one.
  EXPECT_FALSE(CheckUpWarnings(*file));
  EXPECT_TRUE(m_Job.InformationTexts().size() == 1);
}

TEST_F(Warnings, AFailedItemsEntryIsMarked) {
  m_Job.SetWarningRule(kWarningDeletion, kWarningIgnore);
  CSlnDoItemSync* file = Deleted();
  ASSERT_NE(Entry(file), nullptr);
  EXPECT_EQ(Entry(file)->Lookup(ATTR_ERROR), nullptr);
  // Besides marking the entry, this makes the next decision leave the item alone with the
  // authority kForced.
  file->MarkItemMessageError();
  ASSERT_NE(Entry(file)->Lookup(ATTR_ERROR), nullptr);
  RecalculateProperWinnerAndUpdate(*file);
  EXPECT_EQ(file->m_DaWinner.GetKey(), WIN_NO_SYNC);
  EXPECT_EQ(file->m_WinnerAuthority, authority::kForced);
}

TEST_F(Warnings, AOneWayJobWarnsWhenItOverwritesNewerData) {
  m_Job.SetOneWayFrom(L);
  m_Job.SetWarningRule(kWarningImportantFile, kWarningAsk);
  CSlnDoItemSync* file = m_Job.Item("f.txt");
  // L still has its old state while R is newer. The one-way rule lets L win all the same, so R's
  // newer file would be overwritten, and that calls for the warning.
  m_Job.Unchanged(file, L, DecisionJob::File(1, kT0));
  m_Job.Stored(file, R, DecisionJob::File(1, kT0));
  m_Job.Now(file, R, DecisionJob::File(2, kT1));
  RecalculateProperWinnerAndUpdate(*file);
  EXPECT_EQ(m_Job.WinnerFolder(file), L);
  EXPECT_EQ(file->m_WinnerAuthority, authority::kOneWay);
  EXPECT_EQ(m_Job.Plan(file), (std::vector<Booked>{{kCopyAction, R}}));
  EXPECT_TRUE(CheckUpWarnings(*file));
  EXPECT_EQ(m_Job.QuestionCount(), 1u);
}

TEST_F(Warnings, AOneWayJobWhoseLeadingFolderCannotBeReadDeletesNothing) {
  DecisionJob job(3);
  RecalculateProperWinnerAndUpdate(*job.rootItem.Peek());
  job.SetOneWayFrom(0);
  CSlnDoItemSync* file = job.Item("f.txt");
  for (int folder = 0; folder < 3; ++folder) job.Unchanged(file, folder, DecisionJob::File(1, kT0));
  // Folder 0 cannot be read, which must not pass for a deletion: that would plan to delete the
  // file in folders 1 and 2.
  job.SetDeviceAbsent(0);
  RecalculateProperWinnerAndUpdate(*file);
  EXPECT_EQ(file->m_DaWinner.GetKey(), WIN_NO_SYNC);
  EXPECT_TRUE(job.Plan(file).empty());
}

TEST_F(Warnings, AfterExecutionEachFolderTakesTheWinnersPlace) {
  DecisionJob job(3);
  RecalculateProperWinnerAndUpdate(*job.rootItem.Peek());
  job.SetWarningRule(kWarningImportantFile, kWarningIgnore);
  CSlnDoItemSync* file = job.Item("f.txt");
  job.Stored(file, 0, DecisionJob::File(1, kT0));
  job.Now(file, 0, DecisionJob::File(2, kT1));
  job.Unchanged(file, 1, DecisionJob::File(1, kT0));
  // Stored and present states are equal, so folder 2 shows no change and needs no copy.
  job.Stored(file, 2, DecisionJob::File(2, kT1));
  job.Now(file, 2, DecisionJob::File(2, kT1));  // already the winner's state
  RecalculateProperWinnerAndUpdate(*file);
  ASSERT_EQ(job.WinnerFolder(file), 0);
  ASSERT_EQ(file->m_WinnerAuthority, authority::kAgreed);
  const auto placeOf = [&](int folder) {
    const CLocationOnSyncGraph* place =
        job.Copy(file, folder)->m_SyncItemCharacteristicsPtr->GetSyncGraphLocation();
    return std::vector<CID>{place->m_SessionIDBeforeChange, place->m_SessionIDAfterChange,
                            place->m_SessionIDLastTimeCheck};
  };
  const std::vector<CID> kept = placeOf(2);
  for (int folder = 0; folder < 3; ++folder)
    CopyWinningSyncItemCharacteristics(*file, job.Copy(file, folder), job.Folder(folder));
  // The newest state's place, whose copy it took.
  EXPECT_EQ(placeOf(1), (std::vector<CID>{kPreviousSession, kThisSession, NullCID}));
  EXPECT_EQ(placeOf(2), kept);

  // Overwritten by a choice: a change made in this run from the folder's own history.
  job.job->m_LastCommandAuthority = 0;
  // A folder is chosen by the ID that the thread's globals give its object, a fixed alternative by
  // its own key.
  Invoke1(file, M_AlternativeSelected, PR_Def,
          DaValue(CID(CThreadGlobals::Instance().FuncToID(job.Folder(1)))));
  ASSERT_EQ(file->m_WinnerAuthority, authority::kLowestUserChoice);
  CopyWinningSyncItemCharacteristics(*file, job.Copy(file, 0), job.Folder(0));
  // The start is now BaseSessionID and not kPreviousSession as above: folder 0 does not take over
  // the place of the chosen copy.
  EXPECT_EQ(placeOf(0), (std::vector<CID>{BaseSessionID, kThisSession, NullCID}));
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

}  // namespace
}  // namespace qv::test
