// Opening and closing the session of a folder's storage. The opening makes
// the backend of the folder's root location (with the per-item archive layer
// when the location asks for it), gives it the job's session settings and
// opens it; the close closes it, and follows the progress of a storage that
// applies its recorded changes then.
#pragma once

#include <cstdint>
#include <string>

#include "engine/solution/SlnOperations.h"

class CSlnCreateSession : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnCreateSession, CSlnPhysicalLevelOperation)
 public:
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // The storage opened so far stays for the close; a failed opening marks the
  // folder not available.
  void AssociationStopped() override;
  // "msg_err_open_session" with the root's text.
  std::string GetErrorDescription() override;
  // The root's display text.
  std::string GetSyncItemDefinition() override;
  // The folder is not available: its document says so and the storage goes.
  bool MarkItemError() override;
  // Then the root's definition goes.
  void DeactivateSolution() override;
  // The folder's root.
  CPathBase* AccountLocation() const override;

  qv::ComPtr<qv::ISyncItemCharacteristics> GetRootCharacteristics() const {
    return m_spRootCharacteristics;
  }

  CSPtr m_spRootPathDefinition;  // the CCombinedPath of the folder's root; set by the owner
  qv::ComPtr<qv::ISyncItemCharacteristics> m_spRootCharacteristics;
  qv::ComPtr<qv::ISyncAttribute> m_spSessionInfo;  // what the storage said on opening
  // The storage renewed its sign-in while opening: the owner keeps the new one.
  int32_t m_bCredentialsUpdated = 0;
  int32_t m_bSecurityLayer = 0;  // every file is an archive of its own over the storage

 private:
  void AddSessionOpenedLine();
  // The rule's skip on a job of two folders asks instead: leaving one out would
  // leave nothing to synchronise it with.
  void HandleOpeningFailure(const CBackgroundTask& task);
};

class CSlnCloseSession : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnCloseSession, CSlnPhysicalLevelOperation)
 public:
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  // "msg_err_close_session" with the root's text.
  std::string GetErrorDescription() override;
  // The display text of the storage's root.
  std::string GetSyncItemDefinition() override;
  // What a skipped close still owes the job's progress.
  uint64_t GetProgressSize() override;

  // The backend reported progress of applying its changes.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  int32_t m_bApplyChanges = 0;  // 1 applies the recorded changes, 0 drops them
  uint64_t m_nProgressTotal = 0;
  uint64_t m_nProgressDone = 0;
  uint64_t m_nProgressShare = 0;  // the job's bytes this close moves, fixed at its first report

 private:
  // Moves the job's done bytes along to `done` of `total`.
  void CountProgress(uint64_t total, uint64_t done);
  // The share not counted yet; the share is fixed here when no report came.
  uint64_t RestOfShare();

  uint64_t m_nProgressCounted = 0;  // job bytes this close has added so far
};
