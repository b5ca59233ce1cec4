// Messages over a logged-in session's socket, through TLS when it is active.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/corvanel/CorvanelSession.h"
#include "net/corvanel/CorvanelWire.h"

namespace qv {

// Sends the bytes, through TLS once it runs; false on a failure.
bool CorvanelSendMessage(CorvanelSession& session, const uint8_t* bytes, size_t count);
// Receives once into the session's pending bytes: the plain bytes gained
// (maybe 0), or −1 when the connection closed, failed or stayed silent.
long CorvanelReceiveSome(CorvanelSession& session, size_t capacity);

// One whole message: success with `message` viewing the session's receive
// buffer; "goes on" when a message failed its checksum and was dropped;
// "closed" when the connection ended; a protocol error when a message
// claims more than the buffer holds (the stream is then lost).
CorvanelStatus CorvanelReceiveMessage(CorvanelSession& session, CorvanelMessage& message);

}  // namespace qv
