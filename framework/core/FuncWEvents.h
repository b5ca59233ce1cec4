// CFuncWEvents: an object that others can subscribe to, by event key, through
// "M_AddEventHandler" and "M_RemoveEventHandler". Firing an event invokes the
// method of that key on every live subscriber, the newest first, with
// "PR_Sender" naming the source. Every source fires "M_OnBeforeDestruct" just
// before it is destroyed.
#pragma once

#include <functional>

#include "framework/core/StdFunc.h"

class CFuncWEvents : public CStdFunc {
  QV_DECLARE_CLASS(CFuncWEvents, CStdFunc)
 public:
  CFuncWEvents() = default;
  CFuncWEvents(const CFuncWEvents&) = delete;
  CFuncWEvents& operator=(const CFuncWEvents&) = delete;
  ~CFuncWEvents() override;
  void PreDestruct() override;

  void MAddEventHandler(DaValueList& in, DaValueList& out);
  void MRemoveEventHandler(DaValueList& in, DaValueList& out);
  void MForceFireEvent(DaValueList& in, DaValueList& out);

  // Fires the event named by the list's method key with the list's pairs; the
  // list keeps the "PR_Sender" pair afterwards.
  void FireEvent(DaValueList& in);
  // Fires an event whose only parameter is "PR_Sender".
  void FireEventByKey(const CID& event);
  // Whether the event has an entry, even one whose subscribers all died.
  bool HasHandlers(const CID& event) const;
  // The newest live subscriber of the event that `match` accepts; null when none does.
  CSPtr FindSubscriber(const CID& event, const std::function<bool(CFunc&)>& match) const;

 private:
  // The subscriptions, one entry per subscriber of an event, each object once
  // per event, in the order they came (FuncWEvents.cpp). Made with the first.
  struct EventTable;

  // Invokes the prepared list on every live subscriber of the event, newest
  // first. Subscribers that leave during the firing are not called; those
  // that join are called from the next firing on.
  void CallHandlers(const CID& event, DaValueList& in);

  EventTable* m_pEvents = nullptr;
};
