// The channel between the console client and the service: a stream socket
// in the file system. One connection carries one exchange, a request and its
// reply, each a 16-bit length N and N bytes, with N + 2 at most a page. So
// exchanges never interleave, no reply reaches another client, and the
// server knows each caller's user.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/LocalSocket.h"

namespace qv {

// "/run/brindlevane/__DrevlanBrindlevaneSH", or what $QUELVAR_SERVICE_SOCKET names.
std::string ServiceSocketPath();

// The results, as Win32 codes.
inline constexpr uint32_t kChannelDone = 0;
inline constexpr uint32_t kChannelNoService = 2;
inline constexpr uint32_t kChannelFailed = 5;  // no answer in time, cancelled, refused
inline constexpr uint32_t kChannelTooLarge = 8;
inline constexpr uint32_t kChannelClosed = 13;

inline constexpr std::chrono::milliseconds kReplyWait{30000};
// A connection that has not delivered its request by then is closed.
inline constexpr std::chrono::milliseconds kRequestDeadline{5000};
// Further connections of a user who has this many open are refused at once.
inline constexpr size_t kConnectionsPerUser = 4;

class IpcChannel {
 public:
  enum class Side { kServer, kClient };

  // The server listens (every user may connect); a client connects to a
  // server that runs as root or as its own user. 2 when nobody listens.
  static uint32_t Create(Side side, std::unique_ptr<IpcChannel>& channel,
                         const std::string& path = ServiceSocketPath());
  ~IpcChannel();

  // The server answers the request it read last, and ends that exchange.
  uint32_t Write(const uint8_t* message, size_t length);
  // The next message. The server takes the next complete request of any
  // caller and says who sent it; with 8 the message did not fit and the
  // server may still answer it.
  uint32_t Read(uint8_t* buffer, size_t capacity, size_t& received,
                std::chrono::milliseconds timeout, PeerCredentials* caller = nullptr);
  // Makes a pending or the next Read return 5; from any thread.
  uint32_t Cancel();
  // Waits for a pending Read, so that one is cancelled first.
  uint32_t Close();
  bool IsOpen() const;

 private:
  enum class Progress { kWaiting, kDropped, kComplete, kTooLarge };
  struct Pending {
    LocalConnection connection;
    std::chrono::steady_clock::time_point deadline;
    std::vector<uint8_t> bytes;
    Progress progress = Progress::kWaiting;
  };

  IpcChannel(Side side, size_t pageSize) : side_(side), pageSize_(pageSize) {}
  uint32_t ReadRequest(uint8_t* buffer, size_t capacity, size_t& received,
                       std::chrono::milliseconds timeout, PeerCredentials* caller);
  uint32_t ReadReply(uint8_t* buffer, size_t capacity, size_t& received,
                     std::chrono::milliseconds timeout);
  void AcceptWaiting();
  // The complete request to serve next: the earliest of a user other than
  // the one served last, else the earliest; nullptr when none is complete.
  std::unique_ptr<Pending> TakeNextComplete();
  // Takes what has come of a message on the connection.
  Progress ReadMore(LocalConnection& from, std::vector<uint8_t>& bytes, size_t capacity);
  // The connection a Write goes to; nullptr while there is none.
  LocalConnection* ExchangeConnection();
  void EndExchange();

  const Side side_;
  const size_t pageSize_;
  std::mutex lock_;
  std::atomic<bool> open_{false};
  Event cancel_{EventReset::kAuto};
  LocalListener listener_;
  LocalConnection connection_;  // the client's
  std::unique_ptr<Pending> exchange_;  // the server's request being answered
  std::vector<std::unique_ptr<Pending>> pending_;
  std::optional<uint32_t> lastServedUid_;
};

}  // namespace qv
