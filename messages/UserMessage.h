// CUserMessage: one line of a job's or the profile's messages (an error, a
// warning, a question, a status or activity line). Its error object supplies
// every text the pages show; it carries a severity, optional answer buttons
// and a selection flag. Being a map, it also keeps the entries other
// components give it (its buttons, the item it concerns, view marks).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/errors/StdError.h"
#include "messages/UserMessageButtons.h"

class CUserMessage : public CUnivMap {
  QV_DECLARE_CLASS(CUserMessage, CUnivMap)
 public:
  // Severities that give a message its type.
  static constexpr int32_t kSeverityActivity = 2000;
  // Notes of the rules on an error or warning, a refused run and the like.
  static constexpr int32_t kSeverityInformation = 3000;
  static constexpr int32_t kSeverityWarning = 6000;
  static constexpr int32_t kSeverityError = 7000;

  // Message types of "M_GetMessageType".
  enum MessageType : int32_t { kOther = 0, kWarning = 1, kError = 2, kAwaitingRetry = 3 };

  void PostConstruct() override;
  // The entries of the item and the job the message concerns come without a
  // search: a search of the find window reads them for every message of a job.
  DaValue GetMember(const DaValue& key) override;

  // The button list, made on first use; empty when making it failed.
  CTTPtr<CUserMessageButtons> GetButtons();
  // Appends a new button to the list; false only when it cannot be made.
  static bool AddButton(CUserMessageButtons* list, CFunc* owner, const CID& command, int32_t kind,
                        const DaValue& value, const CID& caption);
  // Shows the message's error (made when absent) in the error box.
  void ShowErrorBox();

  // Both answer false when the flag does not change; recursive calls reach
  // the messages of the children of the item the message concerns.
  bool SetSelectedState(bool state, bool recursive);
  // Toggles the flag once per selection pass: the stamp names the pass.
  bool InvertSelectionState(uint16_t stamp, bool recursive);
  bool IsSelected() const { return m_bSelected; }
  // Asks early for the memory of the item the message concerns: a walk over
  // many messages reads each one's item soon after.
  void PrefetchItem() const { __builtin_prefetch(m_pItemAddress); }
  // The entries "m_SolutionWPtr" and "m_SlnDoAssocSyncWPtr" where the message
  // keeps them: a walk over every message of a job reads them uncopied.
  const DaValue& ItemEntry() const { return m_DaItem; }
  const DaValue& JobEntry() const { return m_DaJob; }
  // The object ID of the linked engine object; the null key without one.
  CID GetLinkedSolutionID();
  int32_t GetMessageType();

  void MToString(DaValueList& in, DaValueList& out);
  // "EATTR_" pairs: added to the message's error object.
  void MAddError(DaValueList& in, DaValueList& out);
  void MGetSeverity(DaValueList& in, DaValueList& out);
  void MGetMessageText(DaValueList& in, DaValueList& out);
  void MGetLinkID(DaValueList& in, DaValueList& out);
  void MGetMessageType(DaValueList& in, DaValueList& out);
  void MGetTimeStamp(DaValueList& in, DaValueList& out);
  void MGetMessageDesc(DaValueList& in, DaValueList& out);
  void MGetWarningDesc(DaValueList& in, DaValueList& out);
  void MGetGroupDesc(DaValueList& in, DaValueList& out);
  void MGetSystemErrorCode(DaValueList& in, DaValueList& out);
  void MGetSystemErrorDesc(DaValueList& in, DaValueList& out);
  void MGetErrorDesc(DaValueList& in, DaValueList& out);
  void MGetSrcItemDesc(DaValueList& in, DaValueList& out);
  void MGetDstItemDesc(DaValueList& in, DaValueList& out);
  void MGetCtxDesc(DaValueList& in, DaValueList& out);
  void MGetAutoRetryPeriod(DaValueList& in, DaValueList& out);
  void MOpenOnlineHelp(DaValueList& in, DaValueList& out);
  void MGetSelectedState(DaValueList& in, DaValueList& out);
  // "PR_Def": 1 selects, any other integer deselects, the children's
  // messages too, inside one group selection.
  void MSetSelectedState(DaValueList& in, DaValueList& out);
  void MGetButtons(DaValueList& in, DaValueList& out);

  CTTPtr<CStdError> m_StdErrorPtr;  // none until the first error is added
  int32_t m_Severity = 0;

 protected:
  void OnEntryChanged(const DaValue& key, const DaValue& value) override;
  void OnEntriesCleared() override;

 private:
  // The attribute's latest value in the error; the null value without error.
  DaValue ErrorAttribute(const CID& key) const;
  // Applies `change` to the message of every child item of the item the
  // message concerns; false, reported naming `place`, without an item.
  template <typename Change>
  bool ChangeChildren(const char* place, Change change);
  void SetSelectedFlag(bool state);

  bool m_bSelected = false;
  uint16_t m_nSelectionStamp = 0;
  // Copies of the entries "m_SolutionWPtr" and "m_SlnDoAssocSyncWPtr", kept
  // as they change; the null value while there is none.
  DaValue m_DaItem;
  DaValue m_DaJob;
  // Where the item lay when the entry was set, for PrefetchItem only: asking
  // for memory that has been freed since does no harm.
  const void* m_pItemAddress = nullptr;
};

// The error's "EATTR_HRESULT" when it is an integer; 0 otherwise or without error.
int64_t GetErrorHResult(CFunc* error);
// The number of the next selection pass of all views: 1 to 65535, then 1 again.
uint16_t NextSelectionPass();
// Runs a change of many selections as one batch of the group selection
// object, when a window registered one; a batch once opened is closed.
void InGroupSelection(const std::function<void()>& change);
