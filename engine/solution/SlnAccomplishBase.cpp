/*
 * Runs a node's work, tells the parent when the running state is left, and asks the user what to
 * do about an error. ContinueToTargetState sets the running state and calls StartDoingImpl.
 * QuestionMessageBox shows the error in m_StdErrorPtr, which must be set beforehand, with the
 * buttons asked for. A pressed button arrives in MButtonPressed, which passes it to the job or to
 * OnUserAnswer, and that either starts the work again or ends in kOperationDone.
 */
#include "engine/solution/SlnAccomplishBase.h"

#include <string>

#include "engine/solution/ItemJob.h"
#include "engine/solution/ItemNode.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/MakerSite.h"
#include "framework/system/SystemDesktop.h"
#include "framework/values/Encoding.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/PathBase.h"

QV_REGISTER_MEMBER(CSlnAccomplishBase, m_DaMethodOnFinishedNotify, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnAccomplishBase, m_StdErrorPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnAccomplishBase, ButtonPressed)

namespace {

constexpr CID view_error_details("view_error_details");

// Ties one bit of the QuestionMessageBox mask to the command its button sends. A new row also
// needs a branch in MButtonPressed, which maps commands to answers one by one.
struct AnswerButton {
  int32_t bit;
  CID command;
  int32_t kind;
};

// In the order the question shows them.
constexpr AnswerButton kAnswerButtons[] = {
    {kAnswerStop, COMMAND_STOP, kButtonAnswer},
    {kAnswerIgnore, COMMAND_IGNORE, kButtonAnswer},
    {kAnswerSkip, COMMAND_SKIP, kButtonAnswer},
    {kAnswerRetry, COMMAND_RETRY, kButtonAnswer},
    {kAnswerUpgradeAccount, COMMAND_UPDATE_TOLBRANE, kButtonCommand},
};

bool IsWebAddress(const std::string& address) {
  return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace

void CSlnAccomplishBase::PostConstruct() {
  CSlnBase::PostConstruct();
  // This message is not shown; QuestionMessageBox replaces it with the one it hands to
  // AddUserMessage.
  m_spQuestionMessage = CTTPtr<CUserMessage>(CreateObjectByClassKey(CUserMessage::ClassKey()));
}

void CSlnAccomplishBase::DeactivateSolution() {
  CSlnBase::DeactivateSolution();
  m_spQuestionMessage.Release();
  m_StdErrorPtr.Release();
}

void CSlnAccomplishBase::ContinueToTargetState() {
  if (m_TargetState < kOperationDone) {
    CSlnBase::ContinueToTargetState();
    return;
  }
  // The running state must come first: work that ends at once changes the state inside
  // StartDoingImpl, and OnPostStateChange notifies the parent only when the state left was
  // kOperationRunning.
  SetCurrentState(kOperationRunning);
  StartDoingImpl();
}

void CSlnAccomplishBase::OnPostStateChange(int32_t previousState) {
  CSlnBase::OnPostStateChange(previousState);
  if (!m_DaMethodOnFinishedNotify.IsKey() || previousState != kOperationRunning) return;
  if (CSlnBase* parent = Parent()) {
    // The parent's handler may drop nodes of the tree, so the parent is held through the call, and
    // the sender travels as a strong reference.
    const CSPtr hold(parent);
    Invoke1(parent, m_DaMethodOnFinishedNotify.GetKey(), PR_Sender, DaValue::Strong(this));
  }
}

void CSlnAccomplishBase::OnUserAnswer(int32_t answer) {
  // Retry starts the work without a state change here, so the parent hears nothing yet. Ignore and
  // skip both end in kOperationDone, which is what sets off the notification.
  if (answer == kAnswerRetry)
    StartDoingImpl();
  else
    SetCurrentState(kOperationDone);
}

void CSlnAccomplishBase::QuestionMessageBox(int32_t buttons) {
  constexpr const char* kPlace = "Logic:CSlnAccomplishBase::QuestionMessageBox";
  CStdError* error = m_StdErrorPtr.Peek();
  // Without an error no message is created, so the one check below covers both a missing error and
  // a failed creation.
  CTTPtr<CUserMessage> message(error ? CreateObjectByClassKey(CUserMessage::ClassKey()) : CSPtr());
  if (!message.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Without its recorded errors the error no longer holds up the current work.
  if (CUnivList* recorded = error->Items()) recorded->RemoveAll();
  message->m_StdErrorPtr = m_StdErrorPtr;
  if (HasPendingError()) return;
  const CTTPtr<CUserMessageButtons> list = message->GetButtons();
  CUserMessageButtons* answers = list.Peek();
  if (!answers) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  message->m_Severity = GetErrorSeverity(error);
  const CIPtr<qv::IItemNode> item = FindAncestorItem();
  // An operation with no item above it, or whose item sits directly below the job, leaves its
  // question untied to an item.
  if (item.Peek() && !item.Peek()->IsRootItem()) item.Peek()->LinkMessageToItem(message.Peek());

  // The table sets the order, not the mask: kAnswerRetry | kAnswerStop shows stop before retry.
  // Passing this as the receiver brings the press back to MButtonPressed.
  for (const AnswerButton& answer : kAnswerButtons)
    if (buttons & answer.bit)
      CUserMessage::AddButton(answers, this, answer.command, answer.kind, DaValue(), NullCID);
  // Only an error that carries this ID gets the details link and the error handling command. The
  // link has no receiver and no command; it carries a function name and a page key instead.
  if (error->GetMember(EATTR_SYNC_ITEM_GROUP_ERROR_ID).IsNotNull()) {
    CUserMessage::AddButton(answers, nullptr, NullCID, kButtonPageLink,
                            DaValue(NewStringObject("OnErrorDetailsFunc")), view_error_details);
    CUserMessage::AddButton(answers, this, COMMAND_SET_ERROR_HANDLING, kButtonCommand, DaValue(),
                            NullCID);
  }
  if (buttons & kAnswerSkip)
    CUserMessage::AddButton(answers, this, COMMAND_SKIP_ALL, kButtonCommand, DaValue(), NullCID);
  m_spQuestionMessage = message;
  AddUserMessage(message, 0);
}

bool CSlnAccomplishBase::ForwardToJob(const DaValue& button) {
  // Both pointers stay held until the job has handled the button. False means that there is no
  // item above or that its job is gone, and the caller must then end the operation itself.
  const CIPtr<qv::IItemNode> item = FindAncestorItem();
  const CIPtr<qv::IItemJob> job = item.Peek() ? item.Peek()->GetAssocSync() : CIPtr<qv::IItemJob>();
  if (!job.Peek()) return false;
  Invoke1(&job.Peek()->Object(), M_ButtonPressed, PR_Button, button);
  return true;
}

void CSlnAccomplishBase::MButtonPressed(DaValueList& in, DaValueList&) {
  DaValue button;
  const CUserMessageButton* pressed =
      PressedButton(in, button, "CSlnAccomplishBase::MButtonPressed");
  if (!pressed) return;
  // An answer can end the operation and notify the parent, which may let go of this node, so it
  // holds itself until the method returns.
  const CSPtr self(this);
  const CID command = pressed->m_CommandID;
  if (command == COMMAND_UPDATE_TOLBRANE) {
    OpenAccountUpgradePage();  // the question stays open
    return;
  }
  // The question is answered. It goes before the answer acts, so that a
  // question the work asks anew stays.
  m_spQuestionMessage.Release();
  if (command == COMMAND_STOP || command == COMMAND_SKIP_ALL) {
    // Without a job to act for the whole run, nobody else would end this operation.
    if (!ForwardToJob(button)) OnUserAnswer(kAnswerSkip);
  } else if (command == COMMAND_IGNORE) {
    OnUserAnswer(kAnswerIgnore);
  } else if (command == COMMAND_SKIP) {
    OnUserAnswer(kAnswerSkip);
  } else if (command == COMMAND_RETRY) {
    OnUserAnswer(kAnswerRetry);
  }
}

void CSlnAccomplishBase::OpenAccountUpgradePage() {
  constexpr const char* kPlace = "CSlnAccomplishBase::OpenAccountUpgradePage";
  // The account is reached through the operation's physical system, so any other kind of node, or
  // an operation without such a system, ends in a general error.
  const auto* operation = dynamic_cast<const CSlnPhysicalLevelOperation*>(this);
  if (!operation || !operation->GetPhysicalSystem()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Other operations would reach their location through the item's concrete
  // item on this storage and its tree's document; concrete items are not made
  // yet, so for them that link is missing.
  CPathBase* location = operation->AccountLocation();
  // The service's leg, innermost, names the account.
  const CTTPtr<CUnivList> legs = location ? location->GetLegList() : CTTPtr<CUnivList>();
  // GetTail is asked only of a list with entries; a missing location, a missing list and an empty
  // one all give a null leg and end in the error below.
  CPathBase* leg =
      legs.Peek() && legs.Peek()->GetItemCount() > 0 ? PathOf(legs.Peek()->GetTail()) : nullptr;
  if (!leg) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  std::string user;
  GetStringObjectText(leg->GetMember(LoginName), user);
  // Both values are encoded: a name with "&", "#" or blanks must not change the address.
  // The site name is the word the product site's address is made of.
  const std::string address =
      qv::MakerSite() + "/upgrade.aspx?a=" + UrlEncode(CThreadGlobals::Instance().GetSiteName()) +
      "&u=" + UrlEncode(user);
  // The scheme can only come from MakerSite, since the rest is appended to it; an empty site would
  // leave an address starting with "/upgrade.aspx", which is refused here.
  if (!IsWebAddress(address)) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const qv::HRESULT opened = OpenURLInBrowser(address);
  if (qv::Failed(opened)) AddHResultError(static_cast<uint32_t>(opened));
}
