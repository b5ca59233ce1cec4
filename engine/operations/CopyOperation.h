// CSlnCopyItem: the main action of a synchronisation. It copies the winning
// item from its tree's storage into the storage of another tree (removing
// first the emptied folder the file replaces there), turns the storage's
// progress into job progress (at most once per whole percent of the file),
// and takes the tree's due metadata chunk to the storage on the way.
#pragma once

#include <cstdint>
#include <string>

#include "engine/concrete/ItemOperationConventions.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/solution/SlnOperations.h"

class CSlnCopyItem : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnCopyItem, CSlnPhysicalLevelOperation)
 public:
  // False, reported, at the first step that fails.
  bool Initialize(CSlnConcreteItem* destination, CSlnConcreteItem* source);

  void DeactivateSolution() override;
  void StartDoingImpl() override;
  std::string GetStatusText() override;
  // What of the source's size the job has not been given yet.
  uint64_t GetProgressSize() override;
  int32_t GetDataSize(uint64_t& size) override;
  void OnAfterThreadTaskFinishedImpl() override;
  bool GetActionDoneLogMessage(std::string& text) override;
  std::string GetErrorDescription() override;
  std::string GetSyncItemDefinition() override;
  std::string GetDestinationDefinition() override;

  // The task's progress event: the bytes it copied so far go to the job.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  CTTPtr<CSlnConcreteItem> m_spDestinationItem;
  CTTPtr<CSlnConcreteItem> m_spSourceItem;
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spDestinationPhysicalSystem;
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spSourcePhysicalSystem;
  qv::ComPtr<qv::ISyncPathAttribute> m_spDestinationPath;
  qv::ComPtr<qv::ISyncPathAttribute> m_spSourcePath;
  int64_t m_nDataSize = -1;
  // Bytes this run of the copy reported so far.
  uint64_t m_nReportedBytes = 0;
  qv::CountedItemBytes m_CountedBytes;

 private:
  // The planned size, 0 when unknown.
  uint64_t PlannedBytes() const { return m_nDataSize > 0 ? static_cast<uint64_t>(m_nDataSize) : 0; }
  // The texts of the two paths, each made once while the paths stand: the
  // copy's activity, its log line and its error all name them.
  std::string m_StrSourceText, m_StrDestinationText;
  // The failure that means the destination's old content is gone: the item
  // is lost, which the run notes and goes on.
  void FinishLostItem(const CBackgroundTask& task);
  void ReleasePathsOfFinishedCopy();
};
