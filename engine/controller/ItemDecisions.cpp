/*
 * Keeps one table of decision functions, which callers reach through Decisions(). The table starts
 * with the functions of the sync decisions. InstallItemDecisions swaps the whole table and returns
 * the former one, so a caller can put it back by installing it again. The fixed answers only write
 * the item's own members and plan no actions.
 */
#include "engine/controller/ItemDecisions.h"

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "framework/containers/UnivMap.h"

namespace qv::controller {
namespace {

void SetWinnerAsDecided(CSlnDoItemSync& item, const DaValue& winner, int32_t authority) {
  item.m_DaProperWinner = winner;
  item.m_ProperWinnerAuthority = authority;
  item.m_DaWinner = winner;
  item.m_WinnerAuthority = authority;
}

void KeepWhatWasRead(CSlnDoItemSync& item) {
  item.m_DaRecentModificationUSIS = DaValue(USIS_SyncItemUnchanged);
  // Goes through the table in force, so with the fixed answers installed as a whole it ends in
  // SetWinnerAsDecided, which makes the final winner "no sync" too.
  Decisions().setProperWinner(item, DaValue(WIN_NO_SYNC), qv::authority::kAgreed);
}

bool NoWarning(CSlnDoItemSync&) { return false; }

void DropQuestion(CSlnDoItemSync& item) { item.m_ImportantMessagePtr.Release(); }

void Exclude(CSlnDoItemSync& item) {
  item.m_DaWinner = DaValue(WIN_NO_SYNC);
  item.m_WinnerAuthority = qv::authority::kExcluded;
}

void CarryNothing(CSlnDoItemSync&, const DaValue&, CSlnConcreteItem&) {}

void CopyWinnerState(CSlnDoItemSync& item, const DaValue& superTree, CSlnConcreteItem& copy) {
  qv::CopyWinningSyncItemCharacteristics(item, &copy,
                                         dynamic_cast<CSyncSuperTreeDoc*>(superTree.GetPtr()));
}

void SetDecidedProperWinner(CSlnDoItemSync& item, const DaValue& winner, int32_t authority) {
  qv::SetProperWinner(item, winner, authority);
}

ItemDecisions TheDecisions() {
  return {qv::RecalculateProperWinnerAndUpdate,
          SetDecidedProperWinner,
          qv::CheckUpWarnings,
          qv::ClearImportantMessage,
          qv::ExcludeItemFromSync,
          CopyWinnerState};
}

ItemDecisions& Installed() {
  // Built on the first call, so the order in which static objects are set up does not matter.
  static ItemDecisions decisions = TheDecisions();
  return decisions;
}

}  // namespace

ItemDecisions UndecidedItemDecisions() {
  return {KeepWhatWasRead, SetWinnerAsDecided, NoWarning, DropQuestion, Exclude, CarryNothing};
}

const ItemDecisions& Decisions() { return Installed(); }

ItemDecisions InstallItemDecisions(const ItemDecisions& decisions) {
  // Must be a copy: Installed() refers to the very table that the next line overwrites.
  const ItemDecisions previous = Installed();
  Installed() = decisions;
  return previous;
}

}  // namespace qv::controller
