// CSyncBrowseDialog: the folder browse dialog of a remote location (dialog
// 220). It opens a session on the location's storage, lists the sub-folders
// of the current folder, goes down and up and creates folders; every storage
// step is a task on the browse lane, one at a time, whose start and end
// arrive as the dialog's private message. The result is the display text of
// the folder chosen.
#pragma once

#include <memory>
#include <string>

#include "framework/core/FuncPtr.h"
#include "platform/ComPtr.h"
#include "platform/SftpProtocol.h"
#include "storage/SyncPhysicalSystem.h"
#include "ui/PageDialog.h"
#include "ui/browse/BrowseThreads.h"

class CCombinedPath;
class CPathBase;

// The controls of dialog 220 by id.
namespace qv::browse {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kFolderList = 221;
inline constexpr int kNewName = 222;
inline constexpr int kMakeFolder = 223;
inline constexpr int kUp = 224;
inline constexpr int kPathText = 225;
// The dialog's end codes.
inline constexpr int kEndOk = 1;
inline constexpr int kEndCancel = 2;
}  // namespace qv::browse

class CSyncBrowseDialog final : public qv::PageDialog, public CBrowseMessageTarget {
 public:
  CSyncBrowseDialog(CPathBase* location, CPathBase* initialFolder);
  ~CSyncBrowseDialog() override;

  void OnBackGroundThreadMessage(uint64_t wParam, uint64_t lParam) override;

  std::string m_strSelection;
  int32_t m_bResult = 0;
  CSPtr m_LocationPtr;
  CSPtr m_InitialPathPtr;
  CSPtr m_CriterionPtr;
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spSystem;
  qv::ComPtr<qv::ISyncPathAttribute> m_spFolder;
  CSPtr m_AdapterPtr;

 protected:
  void OnInitDialog() override;
  void OnEvent(const qv::DialogEvent& event) override;

 private:
  CCombinedPath* Location() const;
  CExplorerBackGroundThreadAdapter* Adapter() const;
  void EnsureThreadCriterion();
  void SetBusy();
  void SetEnabled(int control, bool enabled);
  void SetStatus(std::string text) { m_Model.status = std::move(text); }
  bool Queue(std::unique_ptr<qv::browse::CBrowseTask> task);

  void Create_OpenSession();
  void Create_CloseSession();
  void Create_ScanFolder();
  void Create_CreateNewFolder(qv::ComPtr<qv::ISyncPathAttribute> folder);

  void OnTaskStarted(qv::browse::CBrowseTask& task);
  void OnTaskFailed(qv::browse::CBrowseTask& task);
  // Asks whether to trust the host key the server showed: Yes adds it to
  // the known hosts and opens the session again, No leaves it refused.
  void AskToTrust(const qv::SshHostKey& key);
  void OnSessionOpened(qv::browse::CBrowseTask& task);
  void OnSessionClosed();
  void OnFolderRead(qv::browse::CBrowseTask& task);

  bool AddPathLeg(const std::string& name);
  bool GoToParentFolder();
  bool HasParentFolder() const;
  std::string CurrentFolderText() const;

  void OnMakeNewFolder();
  void OnOK(int focus);
  void OnCancel();
  void CloseDialog();

  // Why the folder asked for is not the one shown: said once its parent
  // has been read.
  std::string m_strNotice;
};
