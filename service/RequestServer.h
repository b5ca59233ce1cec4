// The service's side of the request channel: one request at a time, checked
// against the caller and the stored credentials, carried out on the
// credential store or the event manager, answered with one reply.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/LocalSocket.h"
#include "service/EventManager.h"
#include "service/RequestChannel.h"
#include "service/UserCredentials.h"

namespace qv {

inline constexpr uint16_t kAddUser = 10;
inline constexpr uint16_t kDeleteUser = 11;
inline constexpr uint16_t kChangePassword = 12;
inline constexpr uint16_t kDeleteEvent = 120;
inline constexpr uint16_t kEnumEvent = 130;
inline constexpr uint16_t kEnumEventIds = 131;

class RequestServer {
 public:
  RequestServer(IpcChannel& channel, EventManager& events, UserCredentials& credentials);

  // Serves until Stop, or until the channel is closed.
  void Run();
  // Ends Run's pending or next read; from any thread, before closing the channel.
  void Stop();

  // Replaces the request in `buffer` (`length` bytes of `buffer.size()`)
  // with its reply; the reply's length, 0 when none could be built.
  size_t DispatchRequest(std::vector<uint8_t>& buffer, size_t length,
                         const PeerCredentials& caller);

 private:
  IpcChannel& channel_;
  EventManager& events_;
  UserCredentials& credentials_;
  std::atomic<bool> stopping_{false};
};

// The reply that carries only a result: "-res" under the request's code.
size_t SendResultReply(std::vector<uint8_t>& buffer, uint16_t code, uint32_t result);

}  // namespace qv
