#include "framework/threads/Scheduler.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "framework/errors/Assert.h"
#include "framework/threads/MessageLoop.h"
#include "platform/FileTime.h"

QV_REGISTER_CLASS(CScheduler)
QV_REGISTER_METHOD(CScheduler, OnWin32ObjectSignaled)

uint64_t CScheduler::SystemFileTime() { return qv::CurrentFileTime(); }

void CScheduler::PostConstruct() {
  CStdFunc::PostConstruct();
  m_nArmedDueTime = 0;
  try {
    m_pTimer = std::make_unique<qv::WaitableTimer>();
  } catch (const std::exception&) {
    AssertFailed(__FILE__, __LINE__);
    return;
  }
  RegisterWin32Object(*m_pTimer, this);
}

void CScheduler::UnregisterObjectID() {
  if (m_pTimer) {
    UnregisterWin32Object(*m_pTimer);
    m_pTimer->Cancel();
    m_pTimer.reset();
  }
  CStdFunc::UnregisterObjectID();
}

int CScheduler::SetEntry(CFunc* owner, const CID& method, uint64_t delay, int32_t periodic) {
  const uint64_t dueTime = m_Clock() + delay;
  const auto existing =
      std::find_if(m_DueIndex.rbegin(), m_DueIndex.rend(), [&](const DueIndex::value_type& item) {
        return item.second.owner.Get() == owner && item.second.method == method;
      });
  if (existing == m_DueIndex.rend()) {
    Insert(dueTime, Entry{CWPtr(owner), method, periodic, delay});
  } else {
    auto node = m_DueIndex.extract(std::prev(existing.base()));
    node.key() = dueTime;
    node.mapped().periodic = periodic;
    node.mapped().interval = delay;
    m_DueIndex.insert(m_DueIndex.lower_bound(dueTime), std::move(node));
  }
  ReArm();
  return 1;
}

int CScheduler::RemoveEntry(CFunc* owner, const CID& method) {
  return RemoveMatching(
      [&](const Entry& entry) { return entry.owner.Get() == owner && entry.method == method; });
}

int CScheduler::RemoveOwner(CFunc* owner) {
  return RemoveMatching([&](const Entry& entry) { return entry.owner.Get() == owner; });
}

template <typename Match>
int CScheduler::RemoveMatching(Match matches) {
  // Weak references are dropped after the entries have left the index.
  DueIndex removed;
  for (auto item = m_DueIndex.begin(); item != m_DueIndex.end();) {
    const auto next = std::next(item);
    if (matches(item->second)) removed.insert(m_DueIndex.extract(item));
    item = next;
  }
  if (!removed.empty()) ReArm();
  return 1;
}

void CScheduler::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  if (m_DueIndex.empty()) return;
  const uint64_t now = m_Clock();
  m_nArmedDueTime = 0;
  // Callbacks may change the entries, so the first one is looked up afresh
  // after each of them.
  while (!m_DueIndex.empty() && m_DueIndex.begin()->first <= now) {
    Entry fired = std::move(m_DueIndex.begin()->second);
    m_DueIndex.erase(m_DueIndex.begin());
    if (!IsAliveObject(fired.owner.Get())) continue;
    InvokeNoParams(fired.owner.Get(), fired.method);
    // A callback that set its own pair again has already made the next one.
    if (fired.periodic == 1 && IsAliveObject(fired.owner.Get()) &&
        !HasEntry(fired.owner.Get(), fired.method)) {
      // A zero period falls due one unit later, so that a pass always ends.
      Insert(now + std::max<uint64_t>(fired.interval, 1), std::move(fired));
    }
  }
  ReArm();
}

void CScheduler::Insert(uint64_t dueTime, Entry entry) {
  m_DueIndex.emplace_hint(m_DueIndex.lower_bound(dueTime), dueTime, std::move(entry));
}

bool CScheduler::HasEntry(const CFunc* owner, const CID& method) const {
  return std::any_of(m_DueIndex.begin(), m_DueIndex.end(), [&](const DueIndex::value_type& item) {
    return item.second.owner.Get() == owner && item.second.method == method;
  });
}

void CScheduler::ReArm() {
  if (m_DueIndex.empty()) {
    if (m_nArmedDueTime == 0) return;
    m_nArmedDueTime = 0;
    if (m_pTimer) m_pTimer->Cancel();
    return;
  }
  if (!m_pTimer) return;
  const uint64_t earliest = m_DueIndex.begin()->first;
  if (m_nArmedDueTime == earliest) return;
  m_nArmedDueTime = earliest;
  // Entries are timed on the scheduler's clock, the timer on the wall clock:
  // the timer gets the time left, so that a clock behind the wall clock does
  // not keep it signalled for entries that are not due, serving nothing else.
  const uint64_t now = m_Clock();
  m_pTimer->SetAbsolute(qv::CurrentFileTime() + (earliest > now ? earliest - now : 0));
}
