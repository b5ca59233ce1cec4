// CFindSyncItemHandle: the find window of one job, "find.htm", the global
// object "C_CFindSyncItemHandle" while its window exists. Its page edits a
// copy of the job's find criterion (a file mask and, behind the advanced
// button, further criteria); Find copies the form into the criterion and
// fills the job's find view from the job's messages; the profile window
// shows that view.
#pragma once

#include "settings/options/OptionNode.h"
#include "ui/WndHandle.h"
#include "ui/options/OptionKeys.h"

class CSlnDoAssocSync;
class CUserMessagesOrderMap;

class CFindSyncItemHandle : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(CFindSyncItemHandle, CHtmlFrameHandle)
 public:
  // The default size 600 by 300.
  void PostConstruct() override;
  void UnregisterObjectID() override;
  // The form's texts in the current language, then the page.
  void RefreshWindow() override;
  CSPtr GetWindowTitle() override;
  bool GetPagePath(std::string& path) override;

  // "PR_Def" the job, "PR_Sender" the window that asked.
  void MCreateCWnd(DaValueList& in, DaValueList& out);
  void MOnCWndDestroyed(DaValueList& in, DaValueList& out);
  void MOnDocumentComplete(DaValueList& in, DaValueList& out);
  void MIsChangedNode(DaValueList& in, DaValueList& out);
  void MGetOptionTreeRoot(DaValueList& in, DaValueList& out);
  void MOnFile_TimeStringChanged(DaValueList& in, DaValueList& out);
  void MOnCopyNodeChanged(DaValueList& in, DaValueList& out);
  void MFind(DaValueList& in, DaValueList& out);
  void MClearResult(DaValueList& in, DaValueList& out);
  void MGetCountCaption(DaValueList& in, DaValueList& out);
  // -> "PR_Def": what the window searches, naming its job ("Find in "Photos"").
  void MGetCaption(DaValueList& in, DaValueList& out);
  void MGoToFindResults(DaValueList& in, DaValueList& out);
  void MIsClearResult(DaValueList& in, DaValueList& out);
  void MIsLink(DaValueList& in, DaValueList& out);
  // "PR_Def" the ID of the node whose input had the focus, "PR_Value" the key code.
  void MKeyPressed(DaValueList& in, DaValueList& out);
  void MSetNodeValue(DaValueList& in, DaValueList& out);

  void InitializeOption();
  // "Find in "<job>"", or "Find" while the job is not known.
  std::string Caption() const;
  void OnAdvancedFilterButtonClick(DaValueList& in, DaValueList& out);

  DaValue m_DaJob;
  DaValue m_DaSender;
  CTTPtr<COptionNode> m_spFindCriterion;
  CTTPtr<COptionNode> m_spCriterionCopy;
  CSPtr m_spOnClickAdvancedFilter;

 private:
  // The job, and its find view; null (reported naming `place`) without.
  CSlnDoAssocSync* Job(const char* place) const;
  CUserMessagesOrderMap* FindView(const char* place) const;
  // The filter node the page renders: the form's mask node; null when none.
  COptionNodePtr FormFilter() const;
};
