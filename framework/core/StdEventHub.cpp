/*
 * Keeps weak references to subscribers, so the list alone does not keep one alive; entries of
 * destroyed subscribers can stay, and count in IsEmpty, until a later call takes them out.
 */
#include "framework/core/StdEventHub.h"

#include <algorithm>
#include <cstddef>

QV_REGISTER_CLASS(CStdEventHub)

void CStdEventHub::AddHandler(CFunc* subscriber) {
  bool present = false;
  // Runs backwards, so that an erase shifts only entries already looked at.
  for (size_t i = m_Subscribers.size(); i-- > 0;) {
    if (m_Subscribers[i].Get() == subscriber)
      present = true;
    else if (IsGone(m_Subscribers[i]))
      m_Subscribers.erase(m_Subscribers.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!present) m_Subscribers.emplace_back(subscriber);
}

void CStdEventHub::RemoveHandler(CFunc* subscriber) {
  auto found = std::find_if(m_Subscribers.begin(), m_Subscribers.end(),
                            [subscriber](const CWPtr& entry) { return entry.Get() == subscriber; });
  if (found == m_Subscribers.end()) return;
  // The weak reference is dropped after the entry has left the list.
  CWPtr removed = std::move(*found);
  m_Subscribers.erase(found);
}

bool CStdEventHub::Holds(CFunc* subscriber) const {
  return std::any_of(m_Subscribers.begin(), m_Subscribers.end(),
                     [subscriber](const CWPtr& entry) { return entry.Get() == subscriber; });
}

// The dead references are moved to gone and released when it goes out of scope, after the list has
// its final form.
void CStdEventHub::PruneDestroyed() {
  std::vector<CWPtr> gone;
  for (size_t i = m_Subscribers.size(); i-- > 0;) {
    if (!IsGone(m_Subscribers[i])) continue;
    gone.push_back(std::move(m_Subscribers[i]));
    m_Subscribers.erase(m_Subscribers.begin() + static_cast<std::ptrdiff_t>(i));
  }
}
