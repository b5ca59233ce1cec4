/*
 * Stores messages in an ordered map, subscribes to their events and fires changes and selections
 * again in the collection's own name. Messages enter through AddUserMessage and leave through
 * Withdraw, WithdrawIf or their destruction event. Meanwhile the base map's hooks keep an array of
 * list positions beside the list; a change they cannot follow marks it stale, and RefreshPositions
 * then has to run before the array is read again.
 */
#include "messages/UserMessages.h"

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "messages/MessageKeys.h"
#include "messages/OrderGenerators.h"
#include "messages/TraceMessages.h"
#include "messages/UserMessage.h"
#include "messages/UserMessagesOrderMap.h"

QV_REGISTER_CLASS(CUserMessages)
QV_REGISTER_METHOD(CUserMessages, OnBeforeDestruct)
QV_REGISTER_METHOD(CUserMessages, OnChange)
QV_REGISTER_METHOD(CUserMessages, OnSelect)

void CUserMessages::AddUserMessage(const CSPtr& message, bool strong) {
  if (!message) return;
  // The value set must not be the null DaValue: setting that takes an entry out, as Withdraw and
  // MOnBeforeDestruct do. A null key serves as the placeholder.
  LSet(strong ? DaValue(message) : DaValue::Weak(message.Get()), DaValue(NullCID));
  if (!strong) {
    if (HasPendingError()) return;
    // Only a weak entry can outlive its message, so a strong one needs no destruction event.
    AddEventHandler(message.Get(), M_OnBeforeDestruct, this);
  }
  for (const CID& event : {M_OnChange, M_OnSelect}) {
    if (HasPendingError()) return;
    AddEventHandler(message.Get(), event, this);
  }
  if (HasPendingError()) return;
  if (!m_TraceMessagesPtr.Peek()) m_TraceMessagesPtr = CTTPtr<CTraceMessages>(FindTraceMessages());
  if (!m_TraceMessagesPtr.Peek()) {
    QV_GENERAL_ERROR("CUserMessages::AddUserMessage");
    return;
  }
  m_TraceMessagesPtr.Peek()->AddMessage(DaValue(message));
}

namespace {

// Fewer messages than one in this many of those that stay leave one by one.
constexpr size_t kWithdrawnOneByOne = 16;

}  // namespace

void CUserMessages::Unfollow(CFunc* message) {
  for (const CID& event : {M_OnBeforeDestruct, M_OnChange, M_OnSelect})
    RemoveEventHandler(message, event, this);
}

void CUserMessages::Withdraw(CFunc* message) {
  if (!message || !Contains(DaValue::Weak(message))) return;
  // The collection may hold the last strong reference; this one keeps the message alive until it
  // is unfollowed and removed.
  const CSPtr held(message);
  Unfollow(message);
  LSet(DaValue::Weak(message), DaValue());
}

// Sorts the entries into two lists before anything is removed, so the walk never steps over a
// changing list. An entry without a live message counts as staying.
void CUserMessages::WithdrawIf(const std::function<bool(CUserMessage&)>& leaves) {
  std::vector<DaValue> staying;
  std::vector<CSPtr> leaving;
  for (Node* node = m_Items.Head(); node; node = node->next) {
    auto* message = LiveCast<CUserMessage>(node->value.GetPtr());
    if (message && leaves(*message))
      leaving.emplace_back(message);
    else
      staying.push_back(node->value);
  }
  if (leaving.empty()) return;
  // A few leave one by one; many at once, with one removal of all and the
  // rest added again: a run leaves tens of thousands.
  if (leaving.size() * kWithdrawnOneByOne < staying.size()) {
    // With 1000 staying, 62 leave singly (62 * 16 = 992); 63 give 1008 and take the bulk path
    // below.
    for (const CSPtr& message : leaving) Withdraw(message.Get());
    return;
  }
  // The staying messages keep their subscriptions: they return through LSet, not AddUserMessage,
  // which would subscribe and log them again.
  for (const CSPtr& message : leaving) Unfollow(message.Get());
  RemoveAll();
  if (HasHandlers(M_OnAllItemsRemoved)) FireEventByKey(M_OnAllItemsRemoved);
  for (const DaValue& message : staying) LSet(message, DaValue(NullCID));
}

// Only an append can extend the array. While it is stale nothing is recorded, since the rebuild
// reads the whole list anyway.
void CUserMessages::OnItemAdded(Node* node) {
  CUnivOrderedMap::OnItemAdded(node);
  if (m_bPositionsStale) return;
  if (node == m_Items.Tail())
    m_Positions.push_back(node);
  else
    m_bPositionsStale = true;
}

void CUserMessages::OnItemLeaving(Node* node) {
  CUnivOrderedMap::OnItemLeaving(node);
  if (m_bPositionsStale) return;
  if (!m_Positions.empty() && m_Positions.back() == node)
    m_Positions.pop_back();
  else
    m_bPositionsStale = true;
}

void CUserMessages::OnAllRemoved() {
  CUnivOrderedMap::OnAllRemoved();
  m_Positions = {};
  m_bPositionsStale = false;
}

void CUserMessages::RefreshPositions() {
  if (!m_bPositionsStale) return;
  m_Positions.clear();
  m_Positions.reserve(static_cast<size_t>(m_Items.Count()));
  for (Node* node = m_Items.Head(); node; node = node->next) m_Positions.push_back(node);
  m_bPositionsStale = false;
}

void CUserMessages::MOnBeforeDestruct(DaValueList& in, DaValueList&) {
  DaValue sender;
  if (RequiredParameter(in, PR_Sender, "PR_Sender", sender)) LSet(sender, DaValue());
}

// The message arrives as "PR_Sender" and goes out as "PR_Item", because the collection is the one
// firing now.
void CUserMessages::PassOn(const DaValueList& in, const CID& event) {
  DaValue sender;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", sender)) return;
  DaValueList call{PR_Item, sender, event};
  FireEvent(call);
}

void CUserMessages::MOnChange(DaValueList& in, DaValueList&) { PassOn(in, M_OnChangeItem); }

void CUserMessages::MOnSelect(DaValueList& in, DaValueList&) { PassOn(in, M_OnSelectItem); }

DaValue FindUserMessagesOrderMap(CFunc* object) {
  auto* source = dynamic_cast<CFuncWEvents*>(object);
  if (!source) return DaValue();
  // A view can be found this way because attaching subscribes it to "M_OnRemoveItem". The flag
  // must equal kCollectionAll; a combination containing it does not match.
  const CSPtr found = source->FindSubscriber(M_OnRemoveItem, [](CFunc& subscriber) {
    if (subscriber.GetClassKey() != CUserMessagesOrderMap::ClassKey()) return false;
    const CUserMessagesOrderGenerator* generator =
        static_cast<CUserMessagesOrderMap&>(subscriber).Generator();
    return generator && generator->m_nCollectionFlag == kCollectionAll;
  });
  return found ? DaValue(found) : DaValue();
}
