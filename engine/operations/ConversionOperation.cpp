/*
 * Has the per-item archive layer convert an item flagged with a special state on a background
 * thread, and reports the progress to the job in weighted bytes. Initialize must come first, as it
 * stores the item, its size and its storage. StartDoingImpl then marks a characteristics object
 * with the special state and hands it to a CConversionTask. While that runs, its published percent
 * reaches the job through MOnWin32ObjectSignaled; at the end OnAfterThreadTaskFinishedImpl gives
 * the item its new state and counts the bytes still open.
 */
#include "engine/operations/ConversionOperation.h"

#include <memory>
#include <optional>
#include <utility>

#include "engine/concrete/ItemOperationConventions.h"
#include "engine/operations/ItemProgressSink.h"
#include "engine/operations/OperationTree.h"
#include "framework/core/ClassRegistry.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CSlnResolveConflictItem)
QV_REGISTER_METHOD(CSlnResolveConflictItem, OnWin32ObjectSignaled)

namespace {

// A conversion reads and writes the whole item, and more: it weighs ten
// copies in the job's progress.
constexpr uint64_t kConversionWeight = 10;

class CConversionTask final : public CBackgroundTask, public qv::IItemProgressTarget {
 public:
  CConversionTask(qv::ComPtr<qv::ISyncStorage> layer, qv::ComPtr<qv::ISyncItemCharacteristics> item,
                  qv::ComPtr<qv::ISyncVersionPolicy> policy)
      : m_spLayer(std::move(layer)), m_spItem(std::move(item)), m_spPolicy(std::move(policy)) {}

  int WantsProgressEvent() override { return 1; }

  void Run() override {
    qv::HRESULT result;
    {
      // The subscription refers to this task and ends with the block, so it is gone before the
      // result is set.
      std::optional<qv::ScopedProgressSubscription> progress;
      if (!qv::OnlyRecordsChanges(m_spLayer.Get())) progress.emplace(m_spLayer.Get(), *this);
      result =
          m_spLayer->ProcessItemForSpecialState(m_spItem.Get(), m_spPolicy.Get(), m_spResult.Out());
    }
    qv::SetItemTaskResult(*this, result);
  }

  // The layer's events carry the whole percent done as their done value.
  int32_t OnStorageProgress(uint64_t, uint64_t percent) override {
    if (IsCancelled()) return 1;
    // Limited before it is narrowed: 4294967297 would otherwise be cut to 1 instead of becoming
    // 100.
    const uint32_t whole = percent > 100 ? 100 : static_cast<uint32_t>(percent);
    m_Progress.Publish(whole, whole);
    return 0;
  }

  uint32_t Percent() const { return m_Progress.Percent(); }

  // Filled by Run on the task's thread; the operation reads it only after the task has finished.
  qv::ComPtr<qv::ISyncItemCharacteristics> m_spResult;

 private:
  qv::ComPtr<qv::ISyncStorage> m_spLayer;
  qv::ComPtr<qv::ISyncItemCharacteristics> m_spItem;
  qv::ComPtr<qv::ISyncVersionPolicy> m_spPolicy;
  qv::TaskProgressShare m_Progress{*this};
};

}  // namespace

bool CSlnResolveConflictItem::Initialize(CSlnConcreteItem* item) {
  constexpr const char* kPlace = "CSlnResolveConflictItem::Initialize";
  CSyncItemBaseCharacteristics* state = item ? item->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!state) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  m_spConcreteItem = CTTPtr<CSlnConcreteItem>(item);
  m_nReportedPercent = 0;
  m_CountedBytes.Reset();
  // Kept signed as the state gives it; BytesAt counts zero or less as no bytes.
  m_nDataSize = state->GetFileSize();
  return TakeStorageOfItem(item, kPlace);
}

void CSlnResolveConflictItem::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnResolveConflictItem::StartDoingImpl";
  if (!BeginRun()) return;
  CSlnConcreteItem* item = m_spConcreteItem.Peek();
  CSyncItemBaseCharacteristics* state = item ? item->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  const CTTPtr<CSlnConcreteItem> tree = item ? item->GetConcreteTree() : CTTPtr<CSlnConcreteItem>();
  const qv::ComPtr<qv::ISyncStorage> layer = qv::QueryAs<qv::ISyncStorage>(m_spPhysicalSystem);
  int32_t special = 0;
  qv::ComPtr<qv::ISyncItemCharacteristics> characteristics;
  if (!state || !tree.Peek() || !layer || !state->GetStorageSpecialState(special) ||
      !state->CreateMixedDataCharacteristics(m_spPhysicalSystem.Get(), m_spPathAttribute.Get(),
                                             characteristics) ||
      !characteristics) {
    // A failed step may have reported its own error already; the general one is added only when
    // none is pending.
    if (!HasPendingError()) QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The state goes into the object before the task starts, because ProcessItemForSpecialState is
  // given the object but not the number.
  if (const qv::HRESULT set = layer->SetSpecialStorageState(characteristics.Get(), special);
      qv::Failed(set)) {
    AddHResultError(static_cast<uint32_t>(set));
    return;
  }
  SetActivityMessage(ItemText(CID("msg_converting_file"), CID("msg_mark_converting_file")));
  if (HasPendingError()) return;
  auto* concreteTree = dynamic_cast<qv::IOperationTree*>(tree.Peek());
  // Only the percent starts over on a retry. m_CountedBytes keeps what earlier runs gave the job,
  // so those bytes are not forgotten.
  m_nReportedPercent = 0;
  RunThreadTask(std::make_unique<CConversionTask>(
      layer, characteristics, concreteTree ? concreteTree->DeleteVersionPolicy() : nullptr));
}

std::string CSlnResolveConflictItem::GetStatusText() {
  return qv::ItemStatusText(*this, CID("str_modified"));
}

uint64_t CSlnResolveConflictItem::GetProgressSize() {
  const uint64_t planned = BytesAt(100);
  return m_CountedBytes.LeftOf(planned);
}

int32_t CSlnResolveConflictItem::GetDataSize(uint64_t& size) {
  return qv::TransferredSizeOf(m_spConcreteItem.Peek(), "CSlnResolveConflictItem::GetDataSize",
                               size);
}

// For 1,005 bytes, 33 percent gives 33 * 1005 * 10 / 100 = 3,316 and 100 percent gives 10,050.
// Dividing the size first would end at 10,000 and leave 50 bytes uncounted. The 128-bit product
// keeps very large sizes from overflowing before the division.
uint64_t CSlnResolveConflictItem::BytesAt(uint32_t percent) const {
  const uint64_t size = m_nDataSize > 0 ? static_cast<uint64_t>(m_nDataSize) : 0;
  // The division last, so that whole steps add up to the whole weight exactly.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(percent) * size * kConversionWeight /
                               100);
}

void CSlnResolveConflictItem::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  const CConversionTask* task = ThreadTaskBodyAs<CConversionTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnResolveConflictItem::MOnWin32ObjectSignaled");
    return;
  }
  const uint32_t percent = task->Percent();
  // Several events can carry the same whole percent; only a higher one is passed on.
  if (static_cast<int32_t>(percent) <= m_nReportedPercent) return;
  m_nReportedPercent = static_cast<int32_t>(percent);
  m_CountedBytes.CountUpTo(*this, BytesAt(percent));
}

void CSlnResolveConflictItem::OnAfterThreadTaskFinishedImpl() {
  constexpr const char* kPlace = "CSlnResolveConflictItem::OnAfterThreadTaskFinishedImpl";
  auto* task = ThreadTaskBodyAs<CConversionTask>();
  if (!task) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Reset before TakeItemTaskResult, since a false answer there ends this method and a later run
  // has to report from zero again.
  if (qv::Failed(task->Result())) m_nReportedPercent = 0;
  if (!qv::TakeItemTaskResult(*this, *task)) return;
  CSlnConcreteItem* item = m_spConcreteItem.Peek();
  // A successful result without a characteristics object still counts as a failure, as the item
  // would have no new state to take.
  if (!item || !task->m_spResult ||
      !item->CreateSyncItemCharacteristicsOnly(task->m_spResult.Get())) {
    if (!HasPendingError()) QV_GENERAL_ERROR(kPlace);
    return;
  }
  // What the events did not report yet is counted now, so that the job's
  // done bytes reach its planned total.
  if (m_bCountProgressOnSkip) m_CountedBytes.CountUpTo(*this, BytesAt(100));
  SetCurrentState(kOperationDone);
}

bool CSlnResolveConflictItem::GetActionDoneLogMessage(std::string& text) {
  const CBackgroundTask* task = ThreadTaskBody();
  if (!task || qv::Failed(task->Result())) return false;
  text = ItemText(CID("log_converted"), CID("log_marked_convert"));
  return true;
}

std::string CSlnResolveConflictItem::GetErrorDescription() {
  return GetLocText1(CID("msg_err_resolve_conflict"), GetSyncItemDefinition());
}
