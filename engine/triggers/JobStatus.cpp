// A job's status attributes, their aggregate, how the attributes follow the
// job's message views, and the question a run waits for.
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/StreamCharacteristics.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "messages/UserMessageButtons.h"
#include "messages/UserMessagesOrderMap.h"

namespace {

// The attributes from 1 to this one make up the aggregate.
constexpr int32_t kHighestAggregated = 8;
constexpr int64_t kMessageTextCompleteness = 3000;

// A view that is missing or is not a list counts as empty.
bool HoldsMessages(const CSPtr& view) {
  const auto* messages = qv::detail::TypedObjectOf<CFuncListBase>(DaValue(view));
  return messages && messages->GetCount() > 0;
}

// A message asks when one of its buttons answers it.
bool Asks(CUserMessage& message) {
  // Without a button list the position starts as null and the loop is skipped, so such a message
  // does not ask.
  const CTTPtr<CUserMessageButtons> buttons = message.GetButtons();
  for (Position at = buttons.Peek() ? buttons.Peek()->GetHeadPosition() : nullptr; at;) {
    const auto* button = LiveCast<CUserMessageButton>(buttons.Peek()->GetNext(at).GetPtr());
    if (button && button->m_nKind == 0) return true;
  }
  return false;
}

}  // namespace

QV_REGISTER_METHOD(CSlnDoAssocSync, OnNewItem)

namespace {

// Removing and changing an item share one handler, which works because it recounts the views and
// never looks at the item. The registration runs during static initialisation.
const bool g_viewHandlers = [] {
  for (const CID& key : {M_OnRemoveItem, M_OnChangeItem})
    CSlnDoAssocSync::StaticMethodMap().Register(
        key, static_cast<MethodHandler>(&CSlnDoAssocSync::MOnRemoveItem));
  return true;
}();

}  // namespace

// An index out of range is reported and gives 0, which a caller cannot tell from an attribute that
// is not set.
int32_t CSlnDoAssocSync::GetStatusAttribute(int32_t index) {
  if (index < 0 || index >= kStatusAttributeCount) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::GetStatusAttribute");
    return 0;
  }
  return m_StatusAttributes[index];
}

void CSlnDoAssocSync::SetStatusAttribute(int32_t index, int32_t value) {
  if (index < 0 || index >= kStatusAttributeCount) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::SetStatusAttribute");
    return;
  }
  m_StatusAttributes[index] = value;
  // Only an attribute at or above the aggregate can move it.
  if (index > kHighestAggregated || index < m_nAggregatedStatus) return;
  // The highest set attribute from 8 down to 1 wins. With 3 and 5 set the aggregate is 5; setting
  // 2 returns early above, and clearing 5 scans again and finds 3. Attribute 0 is stored but never
  // becomes the aggregate.
  m_nAggregatedStatus = 0;
  for (int32_t i = kHighestAggregated; i >= 1 && m_nAggregatedStatus == 0; --i)
    if (m_StatusAttributes[i] != 0) m_nAggregatedStatus = i;
}

// There is a question during a session only. A live warning about substantial differences goes
// before the important messages, of which the first one that asks, in the order of their view, is
// returned.
CFunc* CSlnDoAssocSync::WaitingQuestion() {
  if (m_CurSessionID.IsNull()) return nullptr;
  if (CFunc* question = m_SubstantialDifferenceWarningPtr.Get(); IsAliveObject(question)) return question;
  const auto* important = LiveCast<CUserMessagesOrderMap>(m_ImportantMessagesOrderPtr.Get());
  for (Position at = important ? important->GetFirstPosition() : nullptr; at;)
    if (auto* message = LiveCast<CUserMessage>(important->GetNextValue(at).GetPtr()); message && Asks(*message))
      return message;
  return nullptr;
}

void CSlnDoAssocSync::MOnNewItem(DaValueList& in, DaValueList&) {
  DaValue message;
  if (!RequiredParameter(in, PR_Item, "PR_Item", message)) return;
  // The attributes are recounted from the views, not raised by one, so repeated or late events do
  // no harm.
  SetStatusAttributeAndNotify(kAttributeErrorMessages, HoldsMessages(m_ErrorMessagesOrderPtr));
  if (!HoldsMessages(m_ImportantMessagesOrderPtr)) {
    SetStatusAttributeAndNotify(kAttributeImportantMessages, 0);
  } else {
    const CTTPtr<CStreamCharacteristics> options =
        NewStreamCharacteristics(kMessageTextCompleteness);
    if (!HasPendingError() && options.Peek()) {
      DaValueList request{PR_StreamCharacteristics, DaValue::Strong(options.Peek()), M_ToString},
          text;
      // The message is asked for its text, limited by the characteristics object. The text is
      // stored before the notification program starts, since "%errs%" in its arguments takes the
      // job's error text.
      Invoke(message.GetPtr(), request, text);
      GetStringObjectText(text.LookupByKey(PR_Def), m_sRunErrorText);
      CreateExternalNotification(message);
      SetStatusAttributeAndNotify(kAttributeImportantMessages, 1);
    }
  }
  SetStatusAttributeAndNotify(kAttributeRetryMessages,
                              HoldsMessages(m_InformationMessagesOrderPtr));
}

void CSlnDoAssocSync::MOnRemoveItem(DaValueList&, DaValueList&) {
  SetStatusAttributeAndNotify(kAttributeErrorMessages, HoldsMessages(m_ErrorMessagesOrderPtr));
  const bool important = HoldsMessages(m_ImportantMessagesOrderPtr);
  SetStatusAttributeAndNotify(kAttributeImportantMessages, important);
  // The error text lasts as long as some important message remains; removing one of several leaves
  // the text as it was.
  if (!important) m_sRunErrorText.clear();
  SetStatusAttributeAndNotify(kAttributeRetryMessages,
                              HoldsMessages(m_InformationMessagesOrderPtr));
}
