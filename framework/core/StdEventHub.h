// The subscribers of one event of one source, held weakly, each object once,
// in the order in which they subscribed.
#pragma once

#include <vector>

#include "framework/core/StdFunc.h"

class CStdEventHub : public CStdFunc {
  QV_DECLARE_CLASS(CStdEventHub, CStdFunc)
 public:
  // Adds the subscriber unless it is already there; entries of destroyed
  // subscribers are dropped on the way.
  void AddHandler(CFunc* subscriber);
  // Removes the subscriber's entry; nothing when it has none.
  void RemoveHandler(CFunc* subscriber);
  bool Holds(CFunc* subscriber) const;
  bool IsEmpty() const { return m_Subscribers.empty(); }
  void PruneDestroyed();
  const std::vector<CWPtr>& Subscribers() const { return m_Subscribers; }

  static bool IsGone(const CWPtr& subscriber) { return !subscriber || subscriber->IsDestroyed(); }

 private:
  std::vector<CWPtr> m_Subscribers;
};
