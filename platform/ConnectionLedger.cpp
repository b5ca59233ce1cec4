/*
 * Keeps a deadline for each connection and picks the ones to end; it closes no socket itself but
 * answers descriptors for the caller to act on. Opened starts the deadline, Held clears it,
 * Waiting starts a new one and Closed removes the entry. An entry marked as ending stays in the
 * map until Closed, but it no longer counts toward a bound and is not answered a second time.
 */
#include "platform/ConnectionLedger.h"

namespace qv {

template <typename Counts>
int ConnectionLedger::EndLongestWaiting(Counts counts) {
  Entry* chosen = nullptr;
  for (auto& [connection, entry] : entries_) {
    if (entry.ending || !entry.due || !counts(entry)) continue;
    if (!chosen || *entry.due < *chosen->due) chosen = &entry;
  }
  if (!chosen) return -1;
  chosen->ending = true;
  return chosen->fd;
}

std::vector<int> ConnectionLedger::Opened(Connection connection, int fd, uint32_t peer, Clock::time_point now) {
  // Stored before the counting below, so the new connection counts itself: with perPeer at 32, the
  // peer's 33rd open connection makes one end. An entry left under the same handle is replaced.
  entries_[connection] = Entry{fd, peer, now + bounds_.request, false};
  const auto open = [&](auto counts) {
    size_t count = 0;
    for (const auto& [other, entry] : entries_) count += !entry.ending && counts(entry) ? 1 : 0;
    return count;
  };
  const auto ofThePeer = [peer](const Entry& entry) { return entry.peer == peer; };
  const auto everyOne = [](const Entry&) { return true; };
  std::vector<int> ended;
  // The new connection has waited least, so it ends only when every other
  // one the bound counts is held.
  if (open(ofThePeer) > bounds_.perPeer) {
    if (const int longest = EndLongestWaiting(ofThePeer); longest >= 0) ended.push_back(longest);
  }
  // Counted afresh after the peer's check: if 65 were open under a bound of 64 and that check
  // ended one, 64 remain and no second one ends.
  if (open(everyOne) > bounds_.connections) {
    if (const int longest = EndLongestWaiting(everyOne); longest >= 0) ended.push_back(longest);
  }
  return ended;
}

void ConnectionLedger::Closed(Connection connection) { entries_.erase(connection); }

void ConnectionLedger::Held(Connection connection) {
  if (const auto found = entries_.find(connection); found != entries_.end()) found->second.due.reset();
}

void ConnectionLedger::Waiting(Connection connection, Clock::time_point now) {
  if (const auto found = entries_.find(connection); found != entries_.end()) {
    found->second.due = now + bounds_.request;
  }
}

std::vector<int> ConnectionLedger::Overdue(Clock::time_point now) {
  std::vector<int> ended;
  for (auto& [connection, entry] : entries_) {
    // A deadline equal to now is already overdue, so a caller that wakes exactly at NextDeadline
    // finds the connection here.
    if (entry.ending || !entry.due || *entry.due > now) continue;
    entry.ending = true;
    ended.push_back(entry.fd);
  }
  return ended;
}

std::optional<ConnectionLedger::Clock::time_point> ConnectionLedger::NextDeadline() const {
  std::optional<Clock::time_point> next;
  for (const auto& [connection, entry] : entries_) {
    if (entry.ending || !entry.due) continue;
    if (!next || *entry.due < *next) next = entry.due;
  }
  return next;
}

}  // namespace qv
