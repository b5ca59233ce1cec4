#include "platform/ConnectionLedger.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = ConnectionLedger::Clock;

// Connections are known by any distinct handle; each test's sockets are 10, 11, ...
ConnectionLedger::Connection Handle(int fd) { return reinterpret_cast<ConnectionLedger::Connection>(fd * 16); }

TEST(ConnectionLedger, AHeldConnectionIsNeverEndedAndANewOneGoesWhenAllOthersAreHeld) {
  ConnectionLedger ledger({8, 2, 10s});
  const Clock::time_point start;
  EXPECT_TRUE(ledger.Opened(Handle(10), 10, 1, start).empty());
  EXPECT_TRUE(ledger.Opened(Handle(11), 11, 1, start + 1s).empty());
  ledger.Held(Handle(10));
  ledger.Held(Handle(11));
  EXPECT_EQ(ledger.Opened(Handle(12), 12, 1, start + 2s), std::vector<int>{12});
  EXPECT_TRUE(ledger.Overdue(start + 1h).empty()) << "the program ends a held request's wait";
  EXPECT_FALSE(ledger.NextDeadline());
  // Answered, a connection waits for its next request again.
  ledger.Waiting(Handle(11), start + 3s);
  EXPECT_EQ(ledger.NextDeadline(), start + 13s);
  EXPECT_EQ(ledger.Opened(Handle(13), 13, 1, start + 4s), std::vector<int>{11});
}

TEST(ConnectionLedger, PastTheWholeBoundTheLongestWaitingOfAnyPeerGoes) {
  ConnectionLedger ledger({3, 3, 10s});
  const Clock::time_point start;
  for (int fd = 10; fd < 13; ++fd) {
    EXPECT_TRUE(ledger.Opened(Handle(fd), fd, static_cast<uint32_t>(fd), start + std::chrono::seconds(fd)).empty());
  }
  EXPECT_EQ(ledger.Opened(Handle(13), 13, 13, start + 13s), std::vector<int>{10});
  // An ended connection counts no more, and is not ended twice.
  ledger.Closed(Handle(10));
  EXPECT_EQ(ledger.Overdue(start + 21s), std::vector<int>{11});
  EXPECT_TRUE(ledger.Overdue(start + 21s).empty());
  EXPECT_EQ(ledger.NextDeadline(), start + 22s);
}

}  // namespace
}  // namespace qv
