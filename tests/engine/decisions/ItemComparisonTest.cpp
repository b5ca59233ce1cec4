// Comparing one item across folders: places on the joined graph, compare
// IDs, which folder is newer, the default winner and the user's choice.
#include <gtest/gtest.h>

#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/ItemComparison.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/SyncGraph.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/decisions/DecisionTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

// The tests give an item's copies their states in a job of three folders and call the comparison
// steps directly. AssignCompareIDs gives equal states one ID, AssignGraphEdgeToSyncItem places a
// copy on the graph of sessions, and CompareTree and OfferToNewestSet then tell which folder is
// newer, so the ordering tests place the copies first. The default winner is calculated here
// without any placing. The later tests send messages to the item with Invoke and check what a
// choice changes, and that a refused one changes nothing.
struct Place {
  CID before, after, lastCheck;
  bool operator==(const Place&) const = default;
};

// Lets googletest print the three session IDs when two places differ.
void PrintTo(const Place& place, std::ostream* out) {
  *out << "(" << place.before.ToString() << ", " << place.after.ToString() << ", "
       << place.lastCheck.ToString() << ")";
}

class Comparison : public testing::Test {
 protected:
  Place PlaceOf(CSlnDoItemSync* item, int folder) {
    const CLocationOnSyncGraph* location =
        m_Job.Copy(item, folder)->m_SyncItemCharacteristicsPtr->GetSyncGraphLocation();
    // A copy that was not placed reads as three null IDs, so a test can compare it like any other
    // place.
    if (!location) return {NullCID, NullCID, NullCID};
    return {location->m_SessionIDBeforeChange, location->m_SessionIDAfterChange,
            location->m_SessionIDLastTimeCheck};
  }
  void PlaceAll(CSlnDoItemSync* item) {
    for (int folder = 0; folder < 3; ++folder)
      AssignGraphEdgeToSyncItem(*m_Job.job.Peek(), *m_Job.Copy(item, folder),
                                *m_Job.Folder(folder));
  }
  // The order of the arguments decides how the result reads: if folder 0 is newer, Compare(0, 1)
  // gives FirstNew and Compare(1, 0) gives LastNew.
  CID Compare(CSlnDoItemSync* item, int first, int last) {
    return CompareTree(*m_Job.job.Peek(), *item, m_Job.Folder(first), m_Job.Folder(last));
  }
  // The order of the indexes is kept, and it matters where a tie goes to the first folder in the
  // list.
  SuperTreeList Folders(std::initializer_list<int> indexes) {
    SuperTreeList folders;
    for (int index : indexes) folders.emplace_back(m_Job.Folder(index));
    return folders;
  }

  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  DecisionJob m_Job{3};
};

TEST_F(Comparison, StatesArePlacedWhereTheirHistoryPutsThem) {
  CSlnDoItemSync* item = m_Job.Item("a");
  m_Job.Now(item, 0, DecisionJob::File(1, kT0));  // new
  m_Job.Stored(item, 1, DecisionJob::File(1, kT0));
  m_Job.Now(item, 1, DecisionJob::File(2, kT0));  // changed
  m_Job.Unchanged(item, 2, DecisionJob::File(1, kT0));
  PlaceAll(item);
  // A new file's edge runs from the base session to this one, and a changed file's from the
  // previous session to this one. An unchanged file keeps its old edge, from base to previous, and
  // only notes this session as its last check.
  EXPECT_EQ(PlaceOf(item, 0), (Place{BaseSessionID, kThisSession, NullCID}));
  EXPECT_EQ(PlaceOf(item, 1), (Place{kPreviousSession, kThisSession, NullCID}));
  EXPECT_EQ(PlaceOf(item, 2), (Place{BaseSessionID, kPreviousSession, kThisSession}));
  EXPECT_FALSE(m_Errors.HasError());
}

TEST_F(Comparison, AChildOfAFolderDeletedSinceTheLastRunInheritsTheDeletion) {
  CSlnDoItemSync* folder = m_Job.Item("d");
  CSlnDoItemSync* file = m_Job.Item("f", folder);
  // Only the parent has a stored state, a missing one from the previous session. The file has none
  // of its own, so its edge starts at the previous session; a plain new file would start at the
  // base session.
  m_Job.Stored(folder, 0, DecisionJob::Missing(), kPreviousSession);
  m_Job.Now(file, 0, DecisionJob::File(1, kT0));
  PlaceAll(file);
  // The missing folder differs from the file: a change made in this run.
  EXPECT_EQ(PlaceOf(file, 0), (Place{kPreviousSession, kThisSession, NullCID}));
}

TEST_F(Comparison, EqualStatesShareACompareIDAndTheFirstOfThemStaysNewest) {
  CSlnDoItemSync* item = m_Job.Item("a");
  for (int folder = 0; folder < 3; ++folder)
    m_Job.Unchanged(item, folder, DecisionJob::File(1, kT0 + folder * kSecond));
  ASSERT_TRUE(AssignCompareIDs(*item));
  EXPECT_EQ(DistinctCompareIDs(*item, Folders({0, 1, 2}), false).size(), 1u);
  PlaceAll(item);
  // The places are alike too, and the result then favours the last argument. A folder offered
  // later therefore does not displace the first one.
  EXPECT_EQ(Compare(item, 1, 0), CMPRESULT_LastNew);
  SuperTreeList newest;
  for (int folder = 0; folder < 3; ++folder)
    OfferToNewestSet(*m_Job.job.Peek(), *item, m_Job.Folder(folder), newest);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].Peek(), m_Job.Folder(0));
}

TEST_F(Comparison, AChangedStateIsNewerThanAnUnchangedOneWhateverTheTimes) {
  CSlnDoItemSync* item = m_Job.Item("a");
  // Folder 0 goes from kT1 to kT0 and from size 1 to 2, while the other two stay at kT1. The
  // history must decide, not the times.
  m_Job.Stored(item, 0, DecisionJob::File(1, kT1));
  m_Job.Now(item, 0, DecisionJob::File(2, kT0));
  m_Job.Unchanged(item, 1, DecisionJob::File(1, kT1));
  m_Job.Unchanged(item, 2, DecisionJob::File(1, kT1));
  ASSERT_TRUE(AssignCompareIDs(*item));
  PlaceAll(item);
  EXPECT_EQ(Compare(item, 0, 1), CMPRESULT_FirstNew);
  EXPECT_EQ(Compare(item, 1, 0), CMPRESULT_LastNew);
  SuperTreeList newest;
  // Folder 1 is offered first so that folder 0 has to push it out; folder 2, unchanged, must then
  // fail to get in.
  for (int folder : {1, 0, 2})
    OfferToNewestSet(*m_Job.job.Peek(), *item, m_Job.Folder(folder), newest);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].Peek(), m_Job.Folder(0));
}

TEST_F(Comparison, ChangesOnTwoSidesOrSessionsOutsideTheGraphCannotBeOrdered) {
  CSlnDoItemSync* item = m_Job.Item("a");
  for (int folder = 0; folder < 2; ++folder) {
    m_Job.Stored(item, folder, DecisionJob::File(1, kT0));
    // Both start from the same stored file but become 2 and 3 bytes long, so they differ while
    // their edges both run from the previous session to this one. Neither comes after the other.
    m_Job.Now(item, folder, DecisionJob::File(2 + folder, kT0));
  }
  m_Job.Unchanged(item, 2, DecisionJob::File(1, kT0));
  ASSERT_TRUE(AssignCompareIDs(*item));
  PlaceAll(item);
  EXPECT_EQ(Compare(item, 0, 1), CMPRESULT_CannotCompare);
  // A session the graph no longer knows.
  m_Job.Copy(item, 2)->m_SyncItemCharacteristicsPtr->InitializeSyncGraphLocation(
      CID("GONE"), kPreviousSession, kThisSession);
  EXPECT_EQ(Compare(item, 0, 2), CMPRESULT_CannotCompare);
  // Being unable to compare is an ordinary result and raises no error.
  EXPECT_FALSE(m_Errors.HasError());
}

TEST_F(Comparison, TheDefaultWinnerIsTheLaterTimeThenTheLowerRankThenTheFirst) {
  CSlnDoItemSync* item = m_Job.Item("a");
  m_Job.Now(item, 0, DecisionJob::Missing());
  m_Job.Now(item, 1, DecisionJob::File(1, kT0));
  m_Job.Now(item, 2, DecisionJob::File(1, kT0 + 2 * kSecond));
  // A missing first key is replaced by a present state; two seconds apart is a tie.
  EXPECT_EQ(CalculateDefaultWinningSuperTree(*item, Folders({0, 1, 2})), m_Job.Folder(1));
  // One time unit more than two seconds ends the tie, and the later file in folder 2 wins.
  m_Job.Now(item, 2, DecisionJob::File(1, kT0 + 2 * kSecond + 1));
  EXPECT_EQ(CalculateDefaultWinningSuperTree(*item, Folders({0, 1, 2})), m_Job.Folder(2));
  // A missing state still wins when its folder is the only candidate.
  EXPECT_EQ(CalculateDefaultWinningSuperTree(*item, Folders({0})), m_Job.Folder(0));
  // Checked before the call with the empty list, which returns null and does raise an error.
  EXPECT_FALSE(m_Errors.HasError());
  EXPECT_EQ(CalculateDefaultWinningSuperTree(*item, {}), nullptr);
  EXPECT_TRUE(m_Errors.HasError());
}

TEST_F(Comparison, ATieGoesToTheStorageWithTheLowerRank) {
  CSlnDoItemSync* item = m_Job.Item("a");
  m_Job.Now(item, 0, DecisionJob::File(1, kT0));
  m_Job.Now(item, 1, DecisionJob::File(1, kT0));
  // The first folder's tree has no rank, the second's a rank.
  CTTPtr<CSlnConcreteTree> ranked = MakeNewObject<CSlnConcreteTree>();
  // Any rank set here has to count as lower than no rank at all. Without it the tie would go to
  // folder 0, the first in the list.
  ranked->m_nDefaultWinnerRank = 5;
  m_Job.Copy(item, 1)->m_ThisSlnConcreteTreeWPtr.Assign(ranked.Peek());
  EXPECT_EQ(CalculateDefaultWinningSuperTree(*item, Folders({0, 1})), m_Job.Folder(1));
}

TEST_F(Comparison, EachChoiceOutranksTheOneBeforeAndTheRangeStartsAgain) {
  CSlnDoItemSync* item = m_Job.Item("a");
  for (int folder = 0; folder < 3; ++folder)
    m_Job.Unchanged(item, folder, DecisionJob::File(1, kT0));
  // Decides the whole tree once, so that the item has a regular winner before the user's choices
  // arrive.
  RecalculateProperWinnerAndUpdate(*m_Job.rootItem.Peek());
  // Pairs of the job's counter before a choice and the authority expected after it. From 0 it
  // jumps to the lower bound 2048, then rises by one; 0x7FFFEFFF still goes up to 0x7FFFF000, the
  // highest value, and from there it starts again at 2048.
  const std::pair<uint32_t, int32_t> steps[] = {
      {0, 2048}, {2048, 2049}, {0x7FFFEFFF, 0x7FFFF000}, {0x7FFFF000, 2048}};
  for (const auto& [before, after] : steps) {
    // Set by hand, so each pair is tested on its own and the limit is reached without millions of
    // choices.
    m_Job.job->m_LastCommandAuthority = before;
    Invoke1(item, M_AlternativeSelected, PR_Def, DaValue(WIN_REMOVE_ALL));
    EXPECT_EQ(item->m_UserSelectAuthority, after) << before;
    EXPECT_EQ(static_cast<int32_t>(m_Job.job->m_LastCommandAuthority), after);
  }
  EXPECT_EQ(item->m_DaProperWinner.GetKey(), WIN_REMOVE_ALL);
  // The choice of a folder goes by its object ID.
  const CID id(CThreadGlobals::Instance().FuncToID(m_Job.Folder(2)));
  Invoke1(item, M_AlternativeSelected, PR_Def, DaValue(id));
  EXPECT_EQ(m_Job.WinnerFolder(item), 2);
  EXPECT_FALSE(m_Errors.HasError());
}

TEST_F(Comparison, AChoiceOfAnythingButAReadyFolderOfThisJobIsRefused) {
  CSlnDoItemSync* item = m_Job.Item("a");
  for (int folder = 0; folder < 3; ++folder)
    m_Job.Unchanged(item, folder, DecisionJob::File(1, kT0));
  DecisionJob other;
  m_Job.SetDeviceAbsent(1);
  // A folder of another job, an absent folder of this job, the job itself and the item. All four
  // are real objects with an ID, so the refusal has to look at what the object is.
  const CFunc* refused[] = {other.Folder(0), m_Job.Folder(1), m_Job.job.Peek(), item};
  for (const CFunc* object : refused) {
    // A new context in each round, so an error from an earlier object cannot pass for this one's.
    ScopedErrorContext errors;
    // A value within the range, so a refused choice that still used up an authority would show as
    // 3001.
    m_Job.job->m_LastCommandAuthority = 3000;
    const CID id(CThreadGlobals::Instance().FuncToID(const_cast<CFunc*>(object)));
    Invoke1(item, M_AlternativeSelected, PR_Def, DaValue(id));
    EXPECT_TRUE(errors.HasError());
    EXPECT_FALSE(item->m_DaUserSelectWinningAction.IsNotNull());
    EXPECT_EQ(m_Job.job->m_LastCommandAuthority, 3000u);
  }
  ScopedErrorContext errors;
  // This ID belongs to no object, so it must be refused already when it is looked up.
  Invoke1(item, M_AlternativeSelected, PR_Def, DaValue(CID("UNKNOWN-ID")));
  EXPECT_TRUE(errors.HasError());
  EXPECT_FALSE(item->m_DaUserSelectWinningAction.IsNotNull());
}

TEST_F(Comparison, TheRegisteredStepsAnswerAsTheirFunctions) {
  CSlnDoItemSync* item = m_Job.Item("a");
  m_Job.Now(item, 0, DecisionJob::File(1, kT0));
  // One second apart and of equal size, so folder 1 counts as equal to folder 0 and must take over
  // its ID.
  m_Job.Now(item, 1, DecisionJob::File(1, kT0 + kSecond));
  m_Job.Copy(item, 0)->m_SyncItemCompareID = DaValue(CID("ID-ZERO"));
  // The list holds pairs of key and value, with the message at its end.
  DaValueList in{PR_Item, DaValue::Weak(m_Job.Folder(1)), PR_SuperTreeToCompare,
                 DaValue::Weak(m_Job.Folder(0)), M_CompareItemAndAssignSyncItemCompareID};
  DaValueList out;
  Invoke(item, in, out);
  // The flag in the answer reports that the two states were found equal.
  ASSERT_NE(out.FindByKey(PR_FlagRemove), nullptr);
  EXPECT_EQ(m_Job.Copy(item, 1)->m_SyncItemCompareID.GetKey(), CID("ID-ZERO"));

  ScopedErrorContext missing;
  // The folder to compare with is left out, which must give exactly one error.
  Invoke1(item, M_CompareItemAndAssignSyncItemCompareID, PR_Item, DaValue::Weak(m_Job.Folder(1)));
  EXPECT_EQ(missing.ErrorTexts().size(), 1u);
}

TEST_F(Comparison, TheListOfAlternativesDoesNotExist) {
  CSlnDoItemSync* item = m_Job.Item("a");
  ScopedErrorContext errors;
  // The message must end in an error instead of passing unnoticed.
  Invoke1(item, M_AddKeyToTreeAlternatives, PR_Key, DaValue(CID("K")));
  EXPECT_TRUE(errors.HasError());
}

TEST_F(Comparison, AnItemsPathCollectionLeavesTheRootItemOut) {
  CSlnDoItemSync* folder = m_Job.Item("d");
  CSlnDoItemSync* file = m_Job.Item("f", folder);
  const DaValue path = InvokeGet1(file, M_GetItemCollection, DaValue::Weak(m_Job.Folder(0)));
  auto* collection = dynamic_cast<CFuncListBase*>(path.GetPtr());
  ASSERT_NE(collection, nullptr);
  ASSERT_EQ(collection->GetCount(), 2);
  // The path runs from the outermost folder down to the item itself.
  Position at = collection->GetHeadPosition();
  EXPECT_EQ(collection->GetNext(at).GetPtr(), folder);
  EXPECT_EQ(collection->GetNext(at).GetPtr(), file);
  const DaValue top = InvokeGet1(folder, M_GetItemCollection, DaValue::Weak(m_Job.Folder(0)));
  // An item directly below the root has a path of one entry, itself.
  EXPECT_EQ(dynamic_cast<CFuncListBase*>(top.GetPtr())->GetCount(), 1);
}

}  // namespace
}  // namespace qv::test
