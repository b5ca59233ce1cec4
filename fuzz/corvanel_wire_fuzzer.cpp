/*
 * Feeds arbitrary bytes to the Corvanel message check and, when a message passes, to its readers.
 * The input is tried twice: as it came, and as a copy with its checksum corrected. A view outside
 * the message, a total beyond the input or a successful dispatcher reply without address or port
 * aborts the run.
 */
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "net/corvanel/CorvanelReaders.h"
#include "net/corvanel/CorvanelWire.h"

namespace {

// Every reader over a message that passed its check: none reads past the
// message (the address sanitizer sees it) and every view stays inside it.
void ReadAll(const qv::CorvanelMessage& message) {
  const uint8_t* begin = message.bytes;
  const uint8_t* end = begin + message.Total();
  auto inside = [&](std::string_view text) {
    // Empty views are exempt, since an unset one has a null pointer.
    if (!text.empty() && (reinterpret_cast<const uint8_t*>(text.data()) < begin ||
                          reinterpret_cast<const uint8_t*>(text.data() + text.size()) > end))
      abort();
  };
  qv::CorvanelReplyHeader header;
  // The readers' answers are mostly ignored: each runs whatever kind the message is, so most may
  // refuse it, and the views they leave must still lie inside.
  qv::CorvanelParseReplyHeader(message, header);
  inside(header.text);
  qv::CorvanelGreeting greeting;
  qv::CorvanelReadGreeting(message, greeting);
  qv::CorvanelChallenge challenge;
  qv::CorvanelReadChallenge(message, challenge);
  qv::CorvanelAuthResult result;
  qv::CorvanelReadAuthResult(message, result);
  inside(result.text);
  qv::CorvanelItemInfo info;
  qv::CorvanelReadItemInfo(message, info);
  qv::CorvanelPiece piece;
  qv::CorvanelReadPiece(message, piece);
  inside(std::string_view(reinterpret_cast<const char*>(piece.data.data()), piece.data.size()));
  qv::CorvanelPutAnswer answer;
  qv::CorvanelReadPutAnswer(message, answer);
  std::string_view marker;
  qv::CorvanelReadListItems(
      message, [&](const qv::CorvanelListItem& item) { inside(item.name); }, marker);
  inside(marker);
  qv::CorvanelServerAddress server;
  if (qv::CorvanelReadDispatcherReply(message, server) == qv::corvanel::kSuccess &&
      (server.address == 0 || server.port == 0))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::CorvanelLooksLikeMessage(data, size);
  if (const auto message = qv::CorvanelCheckMessage(data, size)) {
    if (message->Total() > size) abort();
    ReadAll(*message);
  }
  // The checksum is easy to miss at random: the readers also see the bytes as
  // if it held.
  if (size >= 10 && size < (1u << 20)) {
    std::vector<uint8_t> fixed(data, data + size);
    // The claimed total is cut to the input size so that the checksum reads only bytes that are
    // there.
    const size_t total = std::min(size, qv::CorvanelClaimedTotal(fixed.data()));
    if (total >= 10) {
      // The sum covers what follows its own two bytes: for a total of 10, bytes 6 to 9. It is
      // stored high byte first, so 0x1234 becomes 12 34.
      const uint16_t sum = qv::CorvanelChecksum(fixed.data() + 6, total - 6);
      fixed[4] = static_cast<uint8_t>(sum >> 8);
      fixed[5] = static_cast<uint8_t>(sum);
      if (const auto message = qv::CorvanelCheckMessage(fixed.data(), fixed.size()))
        ReadAll(*message);
    }
  }
  return 0;
}
