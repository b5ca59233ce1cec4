/*
 * Presses the button of one command on waiting messages whose error holds a given value under a
 * given attribute. RunOver gathers a view's messages and passes them one by one to the call
 * operator, which does the matching and the press. The two derived classes differ in the attribute
 * they compare, the warning ID or the error group.
 */
#include "engine/collection/MessageFunctors.h"

#include "framework/containers/CollectionWalks.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/threads/MessageLoop.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"

void CPressButtonForMessages_Functor::operator()(CUserMessage* message) const {
  CStdError* error = message ? message->m_StdErrorPtr.Peek() : nullptr;
  if (!error) return;
  const DaValue key = error->GetMember(m_cidAttribute);
  // A value that is not an integer matches nothing, not even a key of 0.
  if (!key.IsInteger() || key.GetInt() != m_nKey) return;
  const CTTPtr<CUserMessageButtons> buttons = message->GetButtons();
  const CTTPtr<CUserMessageButton> button = buttons.Peek()
                                                ? buttons.Peek()->FindButtonByType(m_cidCommand)
                                                : CTTPtr<CUserMessageButton>();
  // A message with no buttons, or none for this command, is left waiting.
  if (button.Peek()) InvokeNoParams(button.Peek(), M_ButtonPressed);
}

void CPressButtonForMessages_Functor::RunOver(const CSPtr& view) const {
  CTTPtr<CFuncListBase> messages(qv::detail::TypedObjectOf<CFuncListBase>(DaValue(view)));
  if (!messages.Peek()) return;
  // A press may take the message out of the view: the walk goes over a copy.
  std::vector<CSPtr> waiting;
  ForEachElement<CUserMessage>(messages,
                               [&](CUserMessage* message) { waiting.emplace_back(message); });
  for (const CSPtr& message : waiting) {
    (*this)(dynamic_cast<CUserMessage*>(message.Get()));
    // The error of one press ends the walk, and the messages after it stay unanswered.
    if (HasPendingError()) return;
  }
}

PressButtonForWarningMessages_Functor::PressButtonForWarningMessages_Functor(int64_t warning,
                                                                             const CID& command)
    : CPressButtonForMessages_Functor(EATTR_SYNC_ITEM_WARNING_ID, warning, command) {}

PressButtonForErrorGroupMessages_Functor::PressButtonForErrorGroupMessages_Functor(
    int64_t group, const CID& command)
    : CPressButtonForMessages_Functor(EATTR_SYNC_ITEM_GROUP_ERROR_ID, group, command) {}
