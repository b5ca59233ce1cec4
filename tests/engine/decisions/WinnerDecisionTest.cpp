// The winner of one file in a two-way job of two folders L (0) and R (1): a
// table of what each side did since the last run, and the winner, authority,
// item state and plan it must give.
#include <gtest/gtest.h>

#include <functional>

#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/FinalWinner.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/DecisionTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

// Not a folder's number, so it cannot clash with L as 0 or R as 1; WinnerFolder must give it when
// the winner is no folder.
constexpr int kFixed = -1;

// arrange sets up both sides, and the other fields are what the decision must then give. An empty
// plan is itself checked, as nothing to do.
struct WinnerCase {
  const char* name;
  std::function<void(DecisionJob&, CSlnDoItemSync*)> arrange;
  int winner;  // a folder, or kFixed
  CID fixed;   // the fixed winner, when winner is kFixed
  int32_t authority;
  CID state;
  std::vector<Booked> plan;
};

void PrintTo(const WinnerCase& c, std::ostream* out) { *out << c.name; }

using D = DecisionJob;

const WinnerCase kCases[] = {
    {"NewInL",
     [](D& j, CSlnDoItemSync* f) {
       // No stored state is given for either side, which makes the file new rather than changed.
       j.Now(f, L, D::File(10, kT0));
       j.Now(f, R, nullptr);
     },
     L,
     NullCID,
     authority::kAgreed,
     USIS_SyncItemNew,
     {{kCopyAction, R}}},
    {"ChangedInLOnlyWithAnOlderTime",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT1));
       // The time goes back from kT1 to kT0. A difference from the stored state is a change, and
       // with R unchanged the age does not matter.
       j.Now(f, L, D::File(20, kT0));
       j.Unchanged(f, R, D::File(10, kT1));
     },
     L,
     NullCID,
     authority::kAgreed,
     USIS_SyncItemChanged,
     {{kCopyAction, R}}},
    {"ChangedOnBothSidesTheLaterTimeWins",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       j.Now(f, L, D::File(20, kT1));
       j.Stored(f, R, D::File(10, kT0));
       // Ten seconds later than L's change, so R wins.
       j.Now(f, R, D::File(30, kT1 + 10 * kSecond));
     },
     R,
     NullCID,
     authority::kConflict,
     USIS_SyncItemChanged,
     {{kCopyAction, L}}},
    {"ChangedOnBothSidesToTheSameSizeWithinTwoSeconds",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       j.Now(f, L, D::File(20, kT1));
       j.Stored(f, R, D::File(10, kT0));
       // The sizes agree and the times are exactly two seconds apart, which still counts as the
       // same: the limit is inclusive, and nothing is copied.
       j.Now(f, R, D::File(20, kT1 + 2 * kSecond));
     },
     kFixed,
     WIN_NO_SYNC,
     authority::kAgreed,
     USIS_SyncItemUnchanged,
     {}},
    {"DeletedInLUnchangedInR",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       // An absent file can win: L's missing state is carried to R as a deletion.
       j.Now(f, L, nullptr);
       j.Unchanged(f, R, D::File(10, kT0));
     },
     L,
     NullCID,
     authority::kAgreed,
     USIS_SyncItemDeleted,
     {{kDeleteAction, R}}},
    {"DeletedInLChangedInRNeverWinsTheConflict",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       j.Now(f, L, nullptr);
       j.Stored(f, R, D::File(10, kT0));
       // The change is older than the stored state, yet it beats the deletion. As L has no file,
       // the result is a new item and a copy to L.
       j.Now(f, R, D::File(20, kT0 - 1000 * kSecond));
     },
     R,
     NullCID,
     authority::kConflict,
     USIS_SyncItemNew,
     {{kCopyAction, L}}},
    {"TouchedOnlyInL",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       j.Now(f, L, D::File(10, kT1));
       j.Unchanged(f, R, D::File(10, kT0));
     },
     L,
     NullCID,
     authority::kAgreed,
     USIS_SyncItemChanged,
     {{kCopyAction, R}}},
    {"TouchedOnBothSides",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       // Fifty seconds apart, the equal sizes do not make the files the same, so the later one
       // wins a conflict.
       j.Now(f, L, D::File(10, kT1 + 50 * kSecond));
       j.Stored(f, R, D::File(10, kT0));
       j.Now(f, R, D::File(10, kT1));
     },
     L,
     NullCID,
     authority::kConflict,
     USIS_SyncItemChanged,
     {{kCopyAction, R}}},
    {"TouchedOnBothSidesWithinTwoSeconds",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       j.Now(f, L, D::File(10, kT1 + kSecond));
       j.Stored(f, R, D::File(10, kT0));
       j.Now(f, R, D::File(10, kT1));
     },
     kFixed,
     WIN_NO_SYNC,
     authority::kAgreed,
     USIS_SyncItemUnchanged,
     {}},
    {"FirstRunWithDifferingFilesIsAConflict",
     [](D& j, CSlnDoItemSync* f) {
       j.MakeFirstRun();
       // With no earlier run there are no stored states to show who changed, so differing files
       // are a conflict and the later time, kT1, wins.
       j.Now(f, L, D::File(10, kT1));
       j.Now(f, R, D::File(20, kT0));
     },
     L,
     NullCID,
     authority::kConflict,
     USIS_SyncItemChanged,
     {{kCopyAction, R}}},
    {"FirstRunWithEqualFiles",
     [](D& j, CSlnDoItemSync* f) {
       j.MakeFirstRun();
       j.Now(f, L, D::File(10, kT1));
       j.Now(f, R, D::File(10, kT1));
     },
     kFixed,
     WIN_NO_SYNC,
     authority::kAgreed,
     USIS_SyncItemUnchanged,
     {}},
    {"GoneFromBothSidesIsHidden",
     [](D& j, CSlnDoItemSync* f) {
       j.Stored(f, L, D::File(10, kT0));
       j.Now(f, L, nullptr);
       j.Stored(f, R, D::File(10, kT0));
       j.Now(f, R, nullptr);
     },
     kFixed,
     WIN_HIDE,
     authority::kAgreed,
     USIS_SyncItemUnchanged,
     {}},
    {"AnItemThatFailedIsLeftAlone",
     [](D& j, CSlnDoItemSync* f) {
       j.Now(f, L, D::File(10, kT0));
       j.Now(f, R, nullptr);
       // The states are those of NewInL; this flag alone turns the copy into no action.
       f->m_bNoItemError = 0;
     },
     kFixed,
     WIN_NO_SYNC,
     authority::kForced,
     USIS_SyncItemUnchanged,
     {}},
    {"NoSessionDecidesNothing",
     [](D& j, CSlnDoItemSync* f) {
       j.Now(f, L, D::File(10, kT0));
       j.Now(f, R, nullptr);
       // Again the states of NewInL, but without a session no folder wins and the plan stays
       // empty.
       j.job->m_CurSessionID = NullCID;
     },
     kFixed,
     WIN_NO_SYNC,
     authority::kOneWay,
     USIS_SyncItemUnchanged,
     {}},
};

class Winners : public testing::TestWithParam<WinnerCase> {
 protected:
  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  DecisionJob m_Job;
};

TEST_P(Winners, GiveTheirWinnerAuthorityStateAndPlan) {
  const WinnerCase& c = GetParam();
  // Warnings go on without asking, so that the plan stands.
  m_Job.SetWarningRule(kWarningImportantFile, kWarningIgnore);
  m_Job.SetWarningRule(kWarningDeletion, kWarningIgnore);
  CSlnDoItemSync* file = m_Job.Item("f.txt");
  // arrange comes before both decisions, since it may also change the job itself, as the cases for
  // a first run and a missing session do.
  c.arrange(m_Job, file);
  // The root is decided before the file below it.
  RecalculateProperWinnerAndUpdate(*m_Job.rootItem.Peek());
  RecalculateProperWinnerAndUpdate(*file);
  ASSERT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
  EXPECT_EQ(m_Job.WinnerFolder(file), c.winner);
  // For a folder, WinnerFolder has told enough; fixed is then only a NullCID filler.
  if (c.winner == kFixed) {
    EXPECT_EQ(file->m_DaWinner.GetKey(), c.fixed);
  }
  EXPECT_EQ(file->m_WinnerAuthority, c.authority);
  EXPECT_EQ(file->m_DaRecentModificationUSIS.GetKey(), c.state);
  EXPECT_EQ(m_Job.Plan(file), c.plan);
  // Under the ignore rules even a conflict or a deletion must not hold the item back.
  EXPECT_FALSE(CheckUpWarnings(*file));
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

INSTANTIATE_TEST_SUITE_P(TwoWay, Winners, testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qv::test
