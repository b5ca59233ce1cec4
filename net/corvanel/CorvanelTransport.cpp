/*
 * Moves messages over the session's socket, through TLS once it is set up. Received plain bytes
 * gather in pending until a whole message is there, whatever pieces the socket delivers.
 */
#include "net/corvanel/CorvanelTransport.h"

#include <algorithm>
#include <cstring>

namespace qv {

using namespace corvanel;

bool CorvanelSendMessage(CorvanelSession& session, const uint8_t* bytes, size_t count) {
  if (session.socket == nullptr) return false;
  if (!session.tls) return session.socket->SendAll(bytes, count);
  std::vector<uint8_t>& records = session.records;
  records.clear();
  return session.tls->Encrypt(bytes, count, records) &&
         session.socket->SendAll(records.data(), records.size());
}

long CorvanelReceiveSome(CorvanelSession& session, size_t capacity) {
  if (session.socket == nullptr) return -1;
  std::vector<uint8_t>& chunk = session.scratch;
  // bufferSize is 0 before the greeting; the minimum keeps the read from asking for nothing.
  chunk.resize(std::max<size_t>(capacity, 512));
  const long received = session.socket->Receive(chunk.data(), chunk.size());
  if (received <= 0) return -1;
  if (!session.tlsActive) {
    session.pending.insert(session.pending.end(), chunk.data(), chunk.data() + received);
    return received;
  }
  const size_t before = session.pending.size();
  if (!session.tls->Decrypt(chunk.data(), static_cast<size_t>(received), session.pending))
    return -1;
  // Can be 0 when the bytes complete no TLS record; only a negative result means failure.
  return static_cast<long>(session.pending.size() - before);
}

CorvanelStatus CorvanelReceiveMessage(CorvanelSession& session, CorvanelMessage& message) {
  for (;;) {
    std::vector<uint8_t>& pending = session.pending;
    if (pending.size() >= 4) {
      const size_t total = CorvanelClaimedTotal(pending.data());
      // Checked before waiting for the rest, so an impossible length fails at once. The next
      // message's start is then unknown, hence the clearing.
      if (total < kHeaderSize || total > session.bufferSize) {
        CorvanelLog(session, "client: corrupted buffer length");
        pending.clear();
        return kProtocolError;
      }
      if (pending.size() >= total) {
        // The message views this copy, so it holds only until the next one is taken.
        session.receiveBuffer.assign(pending.begin(), pending.begin() + static_cast<long>(total));
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));
        const auto checked = CorvanelCheckMessage(session.receiveBuffer.data(), total);
        // The bad message has already left pending, so another call continues with the one after
        // it.
        if (!checked) return kGoesOn;
        message = *checked;
        return kSuccess;
      }
    }
    if (CorvanelReceiveSome(session, session.bufferSize) < 0) return kClosed;
  }
}

}  // namespace qv
