// The readers of the messages the client receives, one per kind. Each answers
// success or the error status of its kind; none reads past the message.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "net/corvanel/CorvanelWire.h"

namespace qv {

struct CorvanelReplyHeader {
  uint16_t answeredKind = 0;
  std::string_view text;  // into the message; empty without '*'
};
// The '>', '#' and '*' fields leading a reply; answers its '#' status, or
// "no status" when there is none.
CorvanelStatus CorvanelParseReplyHeader(const CorvanelMessage& message,
                                        CorvanelReplyHeader& header);

struct CorvanelGreeting {
  uint8_t version = 0;
  uint8_t mode = 0;
  uint32_t bufferSize = 0;
  uint8_t startTls = 0;
};
CorvanelStatus CorvanelReadGreeting(const CorvanelMessage& message, CorvanelGreeting& greeting);

struct CorvanelChallenge {
  uint8_t type = 0;
  uint8_t item = 0;  // 'l' the user name, 'p' the password
};
CorvanelStatus CorvanelReadChallenge(const CorvanelMessage& message, CorvanelChallenge& challenge);

struct CorvanelAuthResult {
  uint64_t exchange = 0;
  uint64_t verdict = 0;
  std::string_view text;
  bool hasText = false;
};
CorvanelStatus CorvanelReadAuthResult(const CorvanelMessage& message, CorvanelAuthResult& result);

struct CorvanelItemInfo {
  uint64_t size = 0;
  uint64_t time = 0;  // seconds since the Unix epoch
  uint16_t attributes = 0;
};
CorvanelStatus CorvanelReadItemInfo(const CorvanelMessage& message, CorvanelItemInfo& info);

struct CorvanelPiece {
  std::span<const uint8_t> data;
  uint64_t offset = 0;
  uint64_t totalSize = 0;
  bool hasTotalSize = false;
};
CorvanelStatus CorvanelReadPiece(const CorvanelMessage& message, CorvanelPiece& piece);

struct CorvanelPutAnswer {
  uint64_t offset = 0;
  uint64_t count = 0;
};
CorvanelStatus CorvanelReadPutAnswer(const CorvanelMessage& message, CorvanelPutAnswer& answer);

struct CorvanelListItem {
  std::string_view name;  // as received, without its terminating NUL
  uint64_t size = 0;
  uint64_t time = 0;
  uint16_t attributes = 0;
};
// Hands every item record of a list reply to `onItem`, in the server's
// order; `marker` becomes the name of the last one; answers how many.
size_t CorvanelReadListItems(const CorvanelMessage& message,
                             const std::function<void(const CorvanelListItem&)>& onItem,
                             std::string_view& marker);

struct CorvanelServerAddress {
  uint32_t address = 0;  // IPv4 in host order: 127.0.0.1 is 0x7F000001
  uint16_t port = 0;
};
// The dispatcher's answer; its address and port come byte-reversed.
CorvanelStatus CorvanelReadDispatcherReply(const CorvanelMessage& message,
                                           CorvanelServerAddress& server);

// A Unix time as a file time (100 ns since 1601).
uint64_t CorvanelFileTimeOf(uint64_t unixSeconds);

}  // namespace qv
