// CSlnResolveConflictItem: settles an item that the per-item archive layer
// flagged with a special state, such as a plain file found where its archive
// belongs, by having the layer convert it. Progress comes in whole percent and
// weighs ten times the item's size.
#pragma once

#include <cstdint>
#include <string>

#include "engine/concrete/ItemOperationConventions.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/UnarySyncItemOperation.h"

class CSlnResolveConflictItem : public CSlnUnarySyncItemOperation {
  QV_DECLARE_CLASS(CSlnResolveConflictItem, CSlnUnarySyncItemOperation)
 public:
  // False, reported, at the first step that fails.
  bool Initialize(CSlnConcreteItem* item);

  void StartDoingImpl() override;
  std::string GetStatusText() override;
  // What of ten times the item's size the job has not been given yet.
  uint64_t GetProgressSize() override;
  int32_t GetDataSize(uint64_t& size) override;
  void OnAfterThreadTaskFinishedImpl() override;
  bool GetActionDoneLogMessage(std::string& text) override;
  std::string GetErrorDescription() override;

  // The task's progress event: the new whole percent goes to the job.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  CTTPtr<CSlnConcreteItem> m_spConcreteItem;
  int64_t m_nDataSize = 0;
  // The percent this run reported so far.
  int32_t m_nReportedPercent = 0;
  qv::CountedItemBytes m_CountedBytes;

 private:
  // The job's bytes for a whole percent of the conversion.
  uint64_t BytesAt(uint32_t percent) const;
};
