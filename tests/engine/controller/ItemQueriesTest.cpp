// The concrete item set's state from its copies' states, and what an item
// controller answers about its actions and its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/FinalWinner.h"
#include "engine/documents/TreeDocuments.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/ContainerTestSupport.h"

namespace {

// In each row with copies the expected state is the lowest one: {1536, 1023} gives 1023 and {0,
// 768} gives 0. A set without copies stands at 256, not at 0.
TEST(ConcreteItemSet, StandsAtItsLowestSettledCopyOrAtOneStillWorking) {
  struct Case {
    std::vector<int32_t> copies;
    int32_t set;
  };
  const Case cases[] = {
      {{768, 768, 767}, 767}, {{1536, 1023}, 1023}, {{768, 4096}, 768}, {{4096}, 4096}, {{}, 256},
      {{0, 768}, 0},          {{1792, 1792}, 1792},
  };
  for (const Case& c : cases) {
    // A fresh context for each row keeps an error of one row from being counted against the next.
    ScopedErrorContext errors;
    CTTPtr<CSlnConcreteItems> set = MakeNewObject<CSlnConcreteItems>();
    for (size_t i = 0; i < c.copies.size(); ++i) {
      CTTPtr<CSlnBase> copy = MakeNewObject<CSlnBase>();
      copy->m_CurrentState = c.copies[i];
      // The index gives each copy a key of its own, so {1792, 1792} really adds two copies.
      set->SetChildSolution(DaValue(CID(("copy" + std::to_string(i)).c_str())), CSPtr(copy.Peek()));
    }
    set->CheckAndUpdateState();
    EXPECT_EQ(set->CurrentState(), c.set) << testing::PrintToString(c.copies);
    EXPECT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
  }
}

// The edges lie right around 1535: 1534 still answers INIT, 1535 alone is in progress here, and
// 1536 is already done.
TEST(ItemQueries, TheActionStateFollowsTheSecondPass) {
  const std::pair<int32_t, const char*> cases[] = {
      {768, "ACTION_STATE_INIT"},  {1534, "ACTION_STATE_INIT"}, {1535, "ACTION_STATE_IN_PROGRESS"},
      {1536, "ACTION_STATE_DONE"}, {1792, "ACTION_STATE_DONE"},
  };
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
  for (const auto& [state, answer] : cases) {
    item->m_CurrentState = state;
    EXPECT_EQ(InvokeGet(item.Peek(), CID("M_GetActionState")), DaValue(CID(answer))) << state;
  }
}

// The match is on equality, not on a threshold: both neighbours, 1535 and 1537, and the very high
// 0x7FFFF751 give back the item's recent modification unchanged.
TEST(ItemQueries, AnAuthorityOfExactly1536IsAnExcludedItem) {
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
  item->m_DaRecentModificationUSIS = DaValue(CID("USIS_SyncItemChanged"));
  for (const int32_t authority : {1535, 1536, 1537, 0x7FFFF751}) {
    item->m_WinnerAuthority = authority;
    EXPECT_EQ(
        InvokeGet(item.Peek(), CID("M_GetGeneralItemState")),
        authority == 1536 ? DaValue(USIS_SyncItemExcluded) : DaValue(CID("USIS_SyncItemChanged")))
        << authority;
  }
}

// A fixed winner is decisive at 1536 and at 0x7FFFF750, but not one step outside at 1535 or
// 0x7FFFF751. A super tree as winner is not decisive even at 2048, while an empty winner is
// decisive at authority 0.
TEST(ItemQueries, AFolderWithAFinalWinnerOfItsOwnDecidesForItsContent) {
  struct Case {
    DaValue winner;
    int32_t authority;
    bool decisive;
  };
  // Held for the whole test, as a row below refers to it through a weak value.
  CTTPtr<CSyncSuperTreeDoc> superTree = MakeNewObject<CSyncSuperTreeDoc>();
  const Case cases[] = {
      {DaValue(WIN_NO_SYNC), 1536, true},
      {DaValue(WIN_HIDE), 0x7FFFF750, true},
      {DaValue(WIN_NO_SYNC), 512, false},
      {DaValue(WIN_REMOVE_ALL), 1535, false},
      {DaValue(WIN_NO_SYNC), 0x7FFFF751, false},
      {DaValue::Weak(superTree.Peek()), 2048, false},
      {DaValue(), 0, true},
  };
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CSlnDoItemSync>();
  for (const Case& c : cases) {
    // The item is shared by the rows, so winner and authority are both overwritten each time.
    item->m_DaWinner = c.winner;
    item->m_WinnerAuthority = c.authority;
    EXPECT_EQ(qv::HasDecisiveWinner(*item.Peek()), c.decisive) << c.authority;
  }
}

}  // namespace
