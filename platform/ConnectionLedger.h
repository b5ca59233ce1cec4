// What the clients of a loopback server may hold: connections at once, in
// all and of one peer (a client address), and the time each has to send a
// whole request. A connection whose request the program holds is exempt:
// only the program ends that wait. Of the others, the one that has waited
// longest for its request goes first when a new connection passes a bound,
// so clients that open connections and send nothing cannot lock out one that
// sends its request at once; one left past its time goes too.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qv {

class ConnectionLedger {
 public:
  using Clock = std::chrono::steady_clock;

  struct Bounds {
    unsigned connections = 64;
    unsigned perPeer = 32;
    std::chrono::seconds request{10};
  };

  explicit ConnectionLedger(Bounds bounds) : bounds_(bounds) {}

  // A connection is known by the server's handle of it.
  using Connection = const void*;

  // A new connection of the peer, with its socket. Answers the sockets of
  // the connections to end now, the new one's when every other one the
  // bound counts is held.
  std::vector<int> Opened(Connection connection, int fd, uint32_t peer, Clock::time_point now);
  void Closed(Connection connection);
  // The program holds the connection's request.
  void Held(Connection connection);
  // The connection's request is answered: the next one, or the answer's
  // sending, must be done within the bound from now.
  void Waiting(Connection connection, Clock::time_point now);
  // The sockets of the connections past their time, which end now.
  std::vector<int> Overdue(Clock::time_point now);
  // When the next connection runs out of time; none while every one is held.
  std::optional<Clock::time_point> NextDeadline() const;

 private:
  struct Entry {
    int fd = -1;
    uint32_t peer = 0;
    std::optional<Clock::time_point> due;  // none while held
    bool ending = false;                   // told to end, not yet closed
  };

  // Marks the waiting connection with the earliest deadline among those
  // `counts` takes to end, and answers its socket; -1 when every one is held.
  template <typename Counts>
  int EndLongestWaiting(Counts counts);

  Bounds bounds_;
  std::unordered_map<Connection, Entry> entries_;
};

}  // namespace qv
