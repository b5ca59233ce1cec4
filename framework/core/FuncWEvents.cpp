/*
 * Keeps an event source's weak subscriptions in one table of event and subscriber pairs, and fires
 * events through it. Subscribing makes the table when needed and adds a pair; firing copies the
 * matching subscribers, then invokes each one that is still alive and subscribed. The table counts
 * its holders, one for the source and one per firing under way, so a handler may end the source
 * while the loop runs. Dead subscribers are swept by later calls for their event, not at the
 * moment they die.
 */
#include "framework/core/FuncWEvents.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/core/CallLists.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CFuncWEvents)
QV_REGISTER_METHOD(CFuncWEvents, AddEventHandler)
QV_REGISTER_METHOD(CFuncWEvents, RemoveEventHandler)
QV_REGISTER_METHOD(CFuncWEvents, ForceFireEvent)

namespace {

// Reads the event key and the subscriber of a subscription call.
bool ReadSubscription(const DaValueList& in, const char* place, CID& event, CFunc*& subscriber) {
  DaValue method, callback;
  if (!RequiredParameter(in, PR_Method, "PR_Method", method) ||
      !RequiredParameter(in, PR_CallbackFunc, "PR_CallbackFunc", callback))
    return false;
  // Anything but a key and an object is reported and leaves both outputs unwritten.
  if (!method.IsKey() || !callback.IsObject()) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  event = method.GetKey();
  subscriber = callback.GetPtr();
  return true;
}

}  // namespace

// A subscriber is held weakly. An event whose subscribers all died keeps one
// entry without subscriber, so it still has its entry, until the event is
// unsubscribed from. A firing holds the table: it may outlive its source.
struct CFuncWEvents::EventTable {
  struct Subscription {
    CID event;
    CWPtr subscriber;
  };

  // The null test has to come first, because `->` on a weak pointer yields null once the object is
  // destroyed. An object that can still be reached but reports itself destroyed counts as gone
  // too.
  static bool IsGone(const CWPtr& subscriber) { return !subscriber || subscriber->IsDestroyed(); }
  // The entry kept for an event without subscribers.
  static bool IsPlaceholder(const Subscription& entry) { return entry.subscriber == CWPtr(); }

  bool Has(const CID& event) const {
    for (const Subscription& entry : entries)
      if (entry.event == event) return true;
    return false;
  }
  bool Holds(const CID& event, CFunc* subscriber) const {
    for (const Subscription& entry : entries)
      if (entry.event == event && entry.subscriber.Get() == subscriber) return true;
    return false;
  }
  void Add(const CID& event, CFunc* subscriber) {
    // Most sources have a few subscriptions: the table grows by one up to there.
    if (entries.size() == entries.capacity() && entries.size() < kGrowsByOneUpTo)
      entries.reserve(entries.size() + 1);
    entries.push_back(Subscription{event, CWPtr(subscriber)});
  }
  // Takes the entry out; its weak reference goes with `gone`, after the
  // entry has left the table.
  void Erase(size_t at, std::vector<CWPtr>& gone) {
    gone.push_back(std::move(entries[at].subscriber));
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Drops the event's entries of destroyed subscribers; the event keeps its entry.
  void PruneDestroyed(const CID& event) {
    std::vector<CWPtr> gone;
    bool left = false;
    // Walks from the end, since Erase shifts only the entries behind `i`, which have been looked
    // at already.
    for (size_t i = entries.size(); i-- > 0;) {
      if (entries[i].event != event) continue;
      if (IsPlaceholder(entries[i]) || !IsGone(entries[i].subscriber))
        left = true;
      else
        Erase(i, gone);
    }
    // If an event's two subscribers are both dead, both entries go and one empty entry replaces
    // them, so Has still finds the event. With nothing taken out nothing is added, or an event
    // unsubscribed by its own handler would come back.
    if (!left && !gone.empty()) entries.push_back(Subscription{event, CWPtr()});
  }

  static constexpr size_t kGrowsByOneUpTo = 4;
  // Starts with the source's own hold; CallHandlers adds one for each firing.
  uint32_t holds = 1;
  std::vector<Subscription> entries;
};

CFuncWEvents::~CFuncWEvents() {
  EventTable* table = std::exchange(m_pEvents, nullptr);
  // During a firing the count stays above zero here, and the Hold of the last firing deletes the
  // table instead.
  if (table && --table->holds == 0) delete table;
}

void CFuncWEvents::PreDestruct() {
  if (HasHandlers(M_OnBeforeDestruct)) FireEventByKey(M_OnBeforeDestruct);
  CStdFunc::PreDestruct();
}

bool CFuncWEvents::HasHandlers(const CID& event) const {
  return m_pEvents && m_pEvents->Has(event);
}

CSPtr CFuncWEvents::FindSubscriber(const CID& event,
                                   const std::function<bool(CFunc&)>& match) const {
  if (!m_pEvents) return CSPtr();
  const std::vector<EventTable::Subscription>& entries = m_pEvents->entries;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->event != event || EventTable::IsGone(entry->subscriber)) continue;
    // The strong reference keeps the subscriber alive while `match` runs. The loop stands in the
    // live table meanwhile, so `match` must not subscribe to or unsubscribe from this source.
    const CSPtr subscriber = entry->subscriber.Lock();
    if (match(*subscriber.Get())) return subscriber;
  }
  return CSPtr();
}

void CFuncWEvents::MAddEventHandler(DaValueList& in, DaValueList&) {
  CID event;
  CFunc* subscriber = nullptr;
  if (!ReadSubscription(in, "CFuncWEvents::MAddEventHandler", event, subscriber)) return;
  if (!m_pEvents) m_pEvents = new EventTable();
  std::vector<CWPtr> gone;
  bool present = false;
  std::vector<EventTable::Subscription>& entries = m_pEvents->entries;
  // Entries of destroyed subscribers are dropped on the way.
  for (size_t i = entries.size(); i-- > 0;) {
    // A placeholder counts as gone below, so the first new subscriber of the event takes its
    // place.
    if (entries[i].event != event) continue;
    if (entries[i].subscriber.Get() == subscriber)
      present = true;
    else if (EventTable::IsGone(entries[i].subscriber))
      m_pEvents->Erase(i, gone);
  }
  // An object subscribed already keeps its old entry, and with it its place in the firing order.
  if (!present) m_pEvents->Add(event, subscriber);
}

void CFuncWEvents::MRemoveEventHandler(DaValueList& in, DaValueList&) {
  if (!m_pEvents) return;
  CID event;
  CFunc* subscriber = nullptr;
  if (!ReadSubscription(in, "CFuncWEvents::MRemoveEventHandler", event, subscriber)) return;
  std::vector<CWPtr> gone;
  std::vector<EventTable::Subscription>& entries = m_pEvents->entries;
  bool found = false, left = false;
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i].event != event) continue;
    found = true;
    if (entries[i].subscriber.Get() == subscriber)
      m_pEvents->Erase(i, gone);
    else if (!EventTable::IsPlaceholder(entries[i]))
      left = true;
  }
  // The event goes with its last entry of a subscriber, dead or alive.
  if (!found || left) return;
  // Only placeholders can remain for the event here, and without them Has no longer finds it. This
  // also happens when the object to remove was never subscribed.
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i].event == event) m_pEvents->Erase(i, gone);
}

void CFuncWEvents::MForceFireEvent(DaValueList& in, DaValueList&) {
  DaValue method;
  if (!RequiredParameter(in, PR_Method, "PR_Method", method)) return;
  // Only the key is passed on: other pairs of this call do not reach the subscribers.
  if (method.IsKey())
    FireEventByKey(method.GetKey());
  else
    QV_GENERAL_ERROR("CFuncWEvents::MForceFireEvent");
}

void CFuncWEvents::FireEvent(DaValueList& in) {
  if (!m_pEvents || m_pEvents->entries.empty()) return;
  CID event = M_Default;
  // The event is the last value of the list. A last value that is no key fires NullCID rather than
  // M_Default.
  if (!in.IsEmpty()) event = in.Last().IsKey() ? in.Last().GetKey() : NullCID;
  if (HasPendingError() || !m_pEvents->Has(event)) return;
  // Set after the checks, so a refused firing leaves the caller's list as it came.
  SetCallParameter(in, PR_Sender, DaValue::Strong(this));
  CallHandlers(event, in);
}

void CFuncWEvents::FireEventByKey(const CID& event) {
  if (!m_pEvents || m_pEvents->entries.empty()) return;
  if (HasPendingError() || !m_pEvents->Has(event)) return;
  DaValueList in{PR_Sender, DaValue::Strong(this), event};
  CallHandlers(event, in);
}

void CFuncWEvents::CallHandlers(const CID& event, DaValueList& in) {
  // Kept in a local, because the member must not be read once a handler has destroyed this object.
  EventTable* table = m_pEvents;
  // The subscribers as the firing starts, newest first; most events have one.
  constexpr size_t kInPlace = 4;
  CWPtr inPlace[kInPlace];
  std::vector<CWPtr> more;
  size_t count = 0;
  for (auto entry = table->entries.rbegin(); entry != table->entries.rend(); ++entry) {
    if (entry->event != event || EventTable::IsPlaceholder(*entry)) continue;
    if (count < kInPlace)
      inPlace[count] = entry->subscriber;
    else
      more.push_back(entry->subscriber);
    ++count;
  }
  if (count == 0) return;
  // Gives the hold back on every way out, an exception from a handler included.
  struct Hold {
    EventTable* table;
    ~Hold() {
      if (--table->holds == 0) delete table;
    }
  } const hold{table};
  ++table->holds;
  DaValueList out;
  for (size_t i = 0; i < count; ++i) {
    // With six subscribers, numbers 0 to 3 are in place and number 5 is `more[1]`.
    const CWPtr& subscriber = i < kInPlace ? inPlace[i] : more[i - kInPlace];
    // An earlier handler may have destroyed or unsubscribed this one since the copy was made, so
    // both are asked again right before the call.
    if (EventTable::IsGone(subscriber) || !table->Holds(event, subscriber.Get())) continue;
    Invoke(subscriber.Get(), in, out);
  }
  // An outer firing of the same event walks its own copy, so pruning inside a nested one does not
  // disturb it.
  table->PruneDestroyed(event);
}
