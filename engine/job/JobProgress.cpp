// What a job tells the profile window while it runs: its progress, the
// planned actions per folder, and the criterion of the find window.
#include <algorithm>

#include "engine/concrete/ItemOperationConventions.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TreeAccountingStatistics.h"
#include "framework/core/Invoke.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "platform/Guid.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/OptionNode.h"
#include "settings/options/OptionRecord.h"

namespace {

// The first 8 percent of the analysis belong to preparing the trees.
constexpr uint64_t kPreparingShare = 8;
constexpr int32_t kUnknownSize = -1;

}  // namespace

// Leaves percent untouched for a kind it does not know. The analysis figure comes from
// m_nAnalysisPercent once that has left 0, and before then from the trees loaded so far.
bool CSlnDoAssocSync::GetProgressPercent(int32_t kind, int32_t& percent) {
  if (kind == kAttributeAnalysing) {
    if (m_nAnalysisPercent != 0) {
      // Shifts the analysis behind the share for preparing: 1 gives 9 * 100 / 108 = 8, 46 gives 54
      // * 100 / 108 = 50, and 100 gives 100. The display therefore goes on from 8 instead of
      // falling back when the first items are counted.
      percent = static_cast<int32_t>(
          std::max<uint64_t>((m_nAnalysisPercent + kPreparingShare) * 100 / 108, kPreparingShare));
    } else if (auto* children = dynamic_cast<CUnivMap*>(m_ChildrenMapPtr.Get())) {
      DaValue key, value;
      for (Position position = children->GetStartPosition(); position;) {
        children->GetNextAssoc(position, key, value);
        auto* item = dynamic_cast<CSlnDoItemSync*>(AsSolution(value));
        uint32_t trees = 0, loaded = 0;
        if (!item || !item->GetConcreteTreeCounts(trees, loaded)) break;
        // The share per tree is a whole number: with 2 trees each loaded one adds 4, with 3 trees
        // each adds 2, so all three show 6. Testing trees for 0 first also keeps the division
        // valid.
        percent = trees == 0 || loaded == 0
                      ? 0
                      : static_cast<int32_t>(loaded * (kPreparingShare / trees));
      }
    } else {
      percent = 0;
    }
  } else if (kind == kAttributeExecuting) {
    // A run with no bytes to move counts as complete, which also avoids dividing by zero. 50 of
    // 200 bytes give 25; more bytes done than planned still give 100.
    percent =
        m_nTotalBytes == 0
            ? 100
            : static_cast<int32_t>(std::min<uint64_t>(m_nDoneBytes * 100 / m_nTotalBytes, 100));
  } else {
    return false;
  }
  // Needed for the analysis, whose stored value can pass 100 when more items are counted than were
  // expected: 120 would come out as 118.
  percent = std::min(percent, 100);
  return true;
}

// Turns the condition counters into the stored analysis percentage and tells the listeners when it
// has grown.
void CSlnDoAssocSync::UpdateAnalysisPercent() {
  // Until the sessions open nothing is expected, and the share stays as it is.
  if (m_nExpectedItemCount == 0) return;
  const uint64_t exists = m_ItemConditionCounters[qv::job::kExists];
  const uint64_t analysed = m_ItemConditionCounters[qv::job::kAnalysed];
  // An item that exists weighs one third and its analysis two thirds. With 200 expected, 150
  // existing and 75 analysed this is (150 + 150) / 3 = 100, then 100 * 100 / 200 = 50.
  const uint64_t value = ((exists + 2 * analysed) / 3) * 100 / m_nExpectedItemCount;
  // The percentage only rises within a run, even if a counter falls or the expected count grows,
  // and the event goes out only for a gain of at least one whole percent. ResetRunRecord is what
  // takes it back to 0.
  if (value <= m_nAnalysisPercent || m_nAnalysisPercent >= 100) return;
  m_nAnalysisPercent = value;
  FireEventByKey(M_OnProgressStateChanged);
}

void CSlnDoAssocSync::CreateProgressBarMessage(bool attach, const DaValue& listener) {
  CFunc* object = listener.GetPtr();
  if (!object || object->IsDestroyed()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::CreateProgressBarMessage");
    return;
  }
  if (attach) {
    ++m_nProgressListeners;
    AddEventHandler(this, M_OnProgressStateChanged, object);
  } else {
    // A detach without a matching attach must not take the count below zero; the handler is
    // removed either way.
    if (m_nProgressListeners > 0) --m_nProgressListeners;
    RemoveEventHandler(this, M_OnProgressStateChanged, object);
  }
}

namespace {

// Null when the map has no live record of this type under the ID; each caller checks for that.
CTreeAccountingStatistics* RecordOf(CUnivMap* statistics, const CID& superTreeID) {
  CFunc* record = statistics->GetMember(DaValue(superTreeID)).GetPtr();
  return LiveCast<CTreeAccountingStatistics>(record);
}

// Only -1 is translated to the record's own marker. Any other size is cast to unsigned, so it must
// not be negative: -2 would become an enormous byte count.
uint64_t SizeOf(int64_t size) {
  return size == kUnknownSize ? CTreeAccountingStatistics::kUnknownSize
                              : static_cast<uint64_t>(size);
}

}  // namespace

// The map and the folder's record are made at the first action that needs them, so a folder
// without planned actions has no record.
void CSlnDoAssocSync::AddTreeActionStatistics(const CID& superTreeID, int32_t kind, int64_t size) {
  if (!m_SuperTreesStatistics.Peek())
    m_SuperTreesStatistics = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  CUnivMap* statistics = m_SuperTreesStatistics.Peek();
  if (!statistics) return;
  CTreeAccountingStatistics* record = RecordOf(statistics, superTreeID);
  if (!record) {
    CTTPtr<CTreeAccountingStatistics> made(
        CreateObjectByClassKey(CTreeAccountingStatistics::ClassKey()));
    if (!made.Peek()) {
      QV_GENERAL_ERROR("CSlnDoAssocSync::AddTreeActionStatistics");
      return;
    }
    // The map's entry has to keep the record alive: `made` ends with this block, while the plain
    // pointer is still used below.
    statistics->LSet(DaValue(superTreeID), DaValue(made));
    record = made.Peek();
  }
  record->AddAction(kind, SizeOf(size));
}

// Takes a planned action back, with the size translated as it was on adding. A folder without a
// record is left without one.
void CSlnDoAssocSync::RemoveTreeActionStatistics(const CID& superTreeID, int32_t kind,
                                                 int64_t size) {
  if (!m_SuperTreesStatistics.Peek())
    m_SuperTreesStatistics = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  CUnivMap* statistics = m_SuperTreesStatistics.Peek();
  if (CTreeAccountingStatistics* record = statistics ? RecordOf(statistics, superTreeID) : nullptr)
    record->RemoveAction(kind, SizeOf(size));
}

// A result of 0 can mean that no record exists as well as that no bytes are planned, so it does
// not tell the two apart.
uint64_t CSlnDoAssocSync::GetSuperTreeStatisticsValue(const CID& superTreeID, int32_t kind) {
  if (!m_SuperTreesStatistics.Peek()) return 0;
  const CTreeAccountingStatistics* record = RecordOf(m_SuperTreesStatistics.Peek(), superTreeID);
  return record ? record->Bytes(kind) : 0;
}

// The criterion is built at the first request and kept; later calls hand out the same node, so
// changes made to it are still there when it is asked for again.
CSPtr CSlnDoAssocSync::GetFindCriterion() {
  if (m_FindCriterionPtr) return m_FindCriterionPtr;
  CTTPtr<COptionNode> criterion(CreateObjectByClassKey(C_COptionNode));
  m_FindCriterionPtr = CSPtr(criterion.Peek());
  if (!criterion.Peek() || !m_Settings.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::GetFindCriterion");
    return m_FindCriterionPtr;
  }
  criterion.Peek()->SetName("find");
  // This has to come before the mask is looked up, because the mask is searched for under the
  // criterion that is filled here.
  m_Settings.Peek()->CreateFilterCriteriaNodes(criterion.Peek(), true);
  const COptionNodePtr mask = GetFileMaskNode(criterion.Peek());
  if (!mask.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::GetFindCriterion");
    return CSPtr();
  }
  // A name of its own, so the find window tells this mask from a rule's.
  mask.Peek()->SetName(qv::IDToHexText(CID(qv::NewGuid())));
  mask.Peek()->SetValue("*");
  return m_FindCriterionPtr;
}

// Spreads the bytes still to be done evenly over the trees that have work left at their close.
uint64_t CSlnDoAssocSync::GetAverageRemainingPerTree() {
  // Only a tree whose storage applies its recorded changes when it closes has
  // work left for its close; the others took every change at once.
  uint64_t trees = 0;
  auto* children = dynamic_cast<CUnivMap*>(m_ChildrenMapPtr.Get());
  DaValue key, value;
  for (Position at = children ? children->GetStartPosition() : nullptr; at;) {
    children->GetNextAssoc(at, key, value);
    auto* item = dynamic_cast<CSlnDoItemSync*>(AsSolution(value));
    CSlnConcreteItems* copies = item ? item->m_SlnConcreteItemsPtr.Peek() : nullptr;
    if (!copies) continue;
    for (const CSlnConcreteItems::FolderCopy& entry : copies->Copies()) {
      CSlnConcreteItem* tree = CopyOf(entry);
      qv::ComPtr<qv::ISyncPhysicalSystem> storage;
      if (tree && tree->GetPhysicalSystem(storage) && qv::OnlyRecordsChanges(storage.Get()))
        ++trees;
    }
  }
  // Both values are unsigned: without the comparison, more bytes done than planned would wrap
  // round to a huge remainder.
  const uint64_t remaining = m_nTotalBytes > m_nDoneBytes ? m_nTotalBytes - m_nDoneBytes : 0;
  // With 900 bytes planned, 300 done and 2 such trees, each gets 300. No such tree gives 0 and
  // avoids a division by zero.
  return trees == 0 ? 0 : remaining / trees;
}
