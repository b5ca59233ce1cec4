#include "engine/controller/ItemDecisions.h"

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "framework/containers/UnivMap.h"

namespace qv::controller {
namespace {

bool IsFixedWinner(const DaValue& winner) {
  return winner == DaValue(WIN_NO_SYNC) || winner == DaValue(WIN_HIDE) ||
         winner == DaValue(WIN_REMOVE_ALL);
}

void SetWinnerAsDecided(CSlnDoItemSync& item, const DaValue& winner, int32_t authority) {
  item.m_DaProperWinner = winner;
  item.m_ProperWinnerAuthority = authority;
  item.m_DaWinner = winner;
  item.m_WinnerAuthority = authority;
}

void KeepWhatWasRead(CSlnDoItemSync& item) {
  item.m_DaRecentModificationUSIS = DaValue(USIS_SyncItemUnchanged);
  Decisions().setProperWinner(item, DaValue(WIN_NO_SYNC), kUndecidedAuthority);
}

bool NoWarning(CSlnDoItemSync&) { return false; }

void DropQuestion(CSlnDoItemSync& item) { item.m_ImportantMessagePtr.Release(); }

void Exclude(CSlnDoItemSync& item) {
  item.m_DaWinner = DaValue(WIN_NO_SYNC);
  item.m_WinnerAuthority = kFixedWinnerAuthority;
}

void CarryNothing(CSlnDoItemSync&, const DaValue&, CSlnConcreteItem&) {}

bool IsDecisive(CSlnDoItemSync& item) {
  const DaValue& winner = item.m_DaWinner;
  if (item.m_WinnerAuthority == kRootItemAuthority) return false;
  if (winner.IsObject() && dynamic_cast<CSyncSuperTreeDoc*>(winner.GetPtr())) return false;
  return !(IsFixedWinner(winner) && item.m_WinnerAuthority < kFixedWinnerAuthority);
}

bool IsMissingEverywhere(CSlnDoItemSync& item) {
  const CUnivMap* copies = item.GetConcreteItemsMap();
  DaValue key, value;
  for (Position at = copies ? copies->GetStartPosition() : nullptr; at;) {
    copies->GetNextAssoc(at, key, value);
    const CSlnConcreteItem* copy = AsConcreteItem(value);
    CSyncItemBaseCharacteristics* state =
        copy ? copy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
    if (state && !state->IsMissing()) return false;
  }
  return true;
}

bool NoFailedAction(CSlnDoItemSync&) { return false; }

ItemDecisions& Installed() {
  static ItemDecisions decisions = UndecidedItemDecisions();
  return decisions;
}

}  // namespace

ItemDecisions UndecidedItemDecisions() {
  return {KeepWhatWasRead, SetWinnerAsDecided, NoWarning,           DropQuestion,  Exclude,
          CarryNothing,    IsDecisive,         IsMissingEverywhere, NoFailedAction};
}

const ItemDecisions& Decisions() { return Installed(); }

ItemDecisions InstallItemDecisions(const ItemDecisions& decisions) {
  const ItemDecisions previous = Installed();
  Installed() = decisions;
  return previous;
}

}  // namespace qv::controller
