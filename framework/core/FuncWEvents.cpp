#include "framework/core/FuncWEvents.h"

#include <cstddef>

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
  if (!method.IsKey() || !callback.IsObject()) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  event = method.GetKey();
  subscriber = callback.GetPtr();
  return true;
}

}  // namespace

CFuncWEvents::~CFuncWEvents() = default;

void CFuncWEvents::PreDestruct() {
  if (HasHandlers(M_OnBeforeDestruct)) FireEventByKey(M_OnBeforeDestruct);
  CStdFunc::PreDestruct();
}

CStdEventHub* CFuncWEvents::FindHandlers(const CID& event) const {
  if (!m_pEvents) return nullptr;
  for (size_t i = 0; i < m_pEvents->keys.size(); ++i)
    if (m_pEvents->keys[i] == event) return static_cast<CStdEventHub*>(m_pEvents->hubs[i].Get());
  return nullptr;
}

bool CFuncWEvents::HasHandlers(const CID& event) const { return FindHandlers(event) != nullptr; }

CStdEventHub* CFuncWEvents::FindRemoveItemHandlers() const { return FindHandlers(M_OnRemoveItem); }

void CFuncWEvents::MAddEventHandler(DaValueList& in, DaValueList&) {
  CID event;
  CFunc* subscriber = nullptr;
  if (!ReadSubscription(in, "CFuncWEvents::MAddEventHandler", event, subscriber)) return;
  CStdEventHub* hub = FindHandlers(event);
  if (!hub) {
    if (!m_pEvents) m_pEvents = std::make_unique<EventTable>();
    CSPtr created = CreateObjectByClassKey(CStdEventHub::ClassKey());
    if (!created) {
      QV_GENERAL_ERROR("CFuncWEvents::MAddEventHandler");
      return;
    }
    hub = static_cast<CStdEventHub*>(created.Get());
    m_pEvents->keys.push_back(event);
    m_pEvents->hubs.push_back(std::move(created));
    if (HasPendingError()) return;
  }
  hub->AddHandler(subscriber);
}

void CFuncWEvents::MRemoveEventHandler(DaValueList& in, DaValueList&) {
  if (!m_pEvents) return;
  CID event;
  CFunc* subscriber = nullptr;
  if (!ReadSubscription(in, "CFuncWEvents::MRemoveEventHandler", event, subscriber)) return;
  for (size_t i = 0; i < m_pEvents->keys.size(); ++i) {
    if (m_pEvents->keys[i] != event) continue;
    CSPtr hub = m_pEvents->hubs[i];
    static_cast<CStdEventHub*>(hub.Get())->RemoveHandler(subscriber);
    if (static_cast<CStdEventHub*>(hub.Get())->IsEmpty()) {
      m_pEvents->keys.erase(m_pEvents->keys.begin() + static_cast<std::ptrdiff_t>(i));
      m_pEvents->hubs.erase(m_pEvents->hubs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

void CFuncWEvents::MForceFireEvent(DaValueList& in, DaValueList&) {
  DaValue method;
  if (!RequiredParameter(in, PR_Method, "PR_Method", method)) return;
  if (method.IsKey())
    FireEventByKey(method.GetKey());
  else
    QV_GENERAL_ERROR("CFuncWEvents::MForceFireEvent");
}

void CFuncWEvents::FireEvent(DaValueList& in) {
  if (!m_pEvents || m_pEvents->keys.empty()) return;
  CID event = M_Default;
  if (!in.IsEmpty()) event = in.Last().IsKey() ? in.Last().GetKey() : NullCID;
  CStdEventHub* hub = FindHandlers(event);
  if (HasPendingError() || !hub) return;
  SetCallParameter(in, PR_Sender, DaValue::Strong(this));
  CallHandlers(hub, in);
}

void CFuncWEvents::FireEventByKey(const CID& event) {
  if (!m_pEvents || m_pEvents->keys.empty()) return;
  CStdEventHub* hub = FindHandlers(event);
  if (HasPendingError() || !hub) return;
  DaValueList in{PR_Sender, DaValue::Strong(this), event};
  CallHandlers(hub, in);
}

void CFuncWEvents::CallHandlers(CStdEventHub* hub, DaValueList& in) {
  if (hub->IsEmpty()) return;
  const CSPtr holdHub(hub);
  const std::vector<CWPtr> subscribers = hub->Subscribers();
  DaValueList out;
  for (auto entry = subscribers.rbegin(); entry != subscribers.rend(); ++entry) {
    if (CStdEventHub::IsGone(*entry) || !hub->Holds(entry->Get())) continue;
    Invoke(entry->Get(), in, out);
  }
  hub->PruneDestroyed();
}
