/*
 * Each builder names the fields of one message and leaves the encoding to CorvanelBuildMessage, or
 * to CorvanelBuildReply when it answers a server's challenge. The put piece differs: its bytes
 * already lie in the buffer, and the header is written in front of them.
 */
#include "net/corvanel/CorvanelRequests.h"

namespace qv {

using namespace corvanel;

size_t CorvanelBuildHello(uint8_t* buffer, size_t capacity, uint16_t sequence, uint8_t tls,
                          uint8_t method) {
  return CorvanelBuildMessage(buffer, capacity, kHello, sequence,
                              {CorvanelField::Byte('s', tls), CorvanelField::Byte('a', method)});
}

size_t CorvanelBuildChallengeAnswer(uint8_t* buffer, size_t capacity, uint16_t sequence,
                                    uint8_t item, std::string_view value) {
  // Sent as a reply to kAuthChallenge, with status kSuccess and no status text.
  return CorvanelBuildReply(buffer, capacity, kAuthChallenge, sequence, kSuccess, std::nullopt,
                            {CorvanelField::Byte('a', 2), CorvanelField::Byte('i', item),
                             CorvanelField::Data('d', value.data(), value.size())});
}

size_t CorvanelBuildChallengeRefusal(uint8_t* buffer, size_t capacity, uint16_t sequence,
                                     CorvanelStatus status, std::string_view text) {
  // An empty text becomes nullopt, so the reply carries no text instead of an empty one.
  return CorvanelBuildReply(buffer, capacity, kAuthChallenge, sequence, status,
                            text.empty() ? std::nullopt : std::optional(text), {});
}

size_t CorvanelBuildDispatcherLookup(uint8_t* buffer, size_t capacity, std::string_view account,
                                     std::string_view password) {
  // The sequence is fixed at 0: the lookup travels as a datagram of its own, outside the session's
  // numbering.
  return CorvanelBuildMessage(
      buffer, capacity, kDispatcherLookup, 0,
      {CorvanelField::Text('l', account), CorvanelField::Text('p', password)});
}

size_t CorvanelBuildList(uint8_t* buffer, size_t capacity, uint16_t sequence, std::string_view path,
                         const std::string_view* marker) {
  // Only a null pointer asks for the start of the listing; a pointer to an empty name still sends
  // an 'm' field.
  if (marker == nullptr)
    return CorvanelBuildMessage(buffer, capacity, kListFolder, sequence,
                                {CorvanelField::Text('p', path)});
  return CorvanelBuildMessage(buffer, capacity, kListFolder, sequence,
                              {CorvanelField::Text('p', path), CorvanelField::Text('m', *marker)});
}

size_t CorvanelBuildPathRequest(uint8_t* buffer, size_t capacity, uint16_t kind, uint16_t sequence,
                                std::string_view path) {
  return CorvanelBuildMessage(buffer, capacity, kind, sequence, {CorvanelField::Text('p', path)});
}

size_t CorvanelBuildGetPiece(uint8_t* buffer, size_t capacity, uint16_t sequence,
                             std::string_view path, uint64_t offset) {
  return CorvanelBuildMessage(buffer, capacity, kGetPiece, sequence,
                              {CorvanelField::Text('p', path), CorvanelField::Quad('o', offset)});
}

size_t CorvanelBuildMove(uint8_t* buffer, size_t capacity, uint16_t sequence, std::string_view from,
                         std::string_view to) {
  return CorvanelBuildMessage(buffer, capacity, kMove, sequence,
                              {CorvanelField::Text('p', from), CorvanelField::Text('i', to)});
}

size_t CorvanelFinishPutPiece(uint8_t* buffer, size_t capacity, uint16_t sequence, uint64_t offset,
                              size_t count) {
  // The capacity is compared first so that the subtraction cannot wrap, and subtracting avoids an
  // overflow in 26 + count. A buffer of 4096 takes at most 4070 bytes. The data header holds the
  // count in 32 bits.
  if (buffer == nullptr || capacity < kCorvanelPutOverhead ||
      count > capacity - kCorvanelPutOverhead || count > UINT32_MAX)
    return 0;
  // Header, offset field and data-field header fill exactly the 26 bytes in
  // front of the piece.
  const size_t start = CorvanelBuildMessage(buffer, kCorvanelPutOverhead - 6 + 1, kPutFile,
                                            sequence, {CorvanelField::Quad('o', offset)});
  // The data header's 6 bytes must start at 20 to end right where the piece begins, at 26.
  if (start != kCorvanelPutOverhead - 6) return 0;
  CorvanelPutDataHeader(buffer + start, 6, 'd', static_cast<uint32_t>(count));
  const size_t total = kCorvanelPutOverhead + count;
  // Has to come last and cover the whole length, since the message built above knew only its first
  // 20 bytes: 1000 data bytes give a total of 1026.
  CorvanelFinishMessage(buffer, total, sequence);
  return total;
}

}  // namespace qv
