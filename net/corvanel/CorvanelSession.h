// The connection half of the storage server's client: the settings of a
// session, finding the server (by host name, or by account at the IP
// Dispatcher), the login on a connected socket with TLS at the server's
// request, and the transport of messages. Every call blocks its thread; a
// session is used by one thread, the worker that opened it, and takes one
// call at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/corvanel/CorvanelWire.h"
#include "platform/Ipv4Sockets.h"
#include "platform/TlsMemoryClient.h"

namespace qv {

inline constexpr uint16_t kCorvanelDefaultPort = 8025;
inline constexpr uint16_t kCorvanelDispatcherPort = 7721;

// A text option is either none or an owned text.
struct CorvanelSettings {
  std::optional<std::string> hostName;
  uint16_t port = kCorvanelDefaultPort;
  std::optional<std::string> dispatcherId;
  std::optional<std::string> dispatcherPassword;
  uint8_t ssl = 3;  // 1 never, 2 required, 3 otherwise
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> publicKey;
  // Settings of this client rather than of a location: the IP Dispatcher's
  // host (none: a dispatcher location cannot be found), a CA file trusted
  // beside the system's store, and how long a silent server is waited for.
  std::optional<std::string> dispatcherHost;
  std::optional<std::string> caFile;
  uint32_t receiveIdleSeconds = 600;
};

// Log lines of one session: the level and the text with its CR LF.
using CorvanelLogFunction = std::function<void(int level, std::string_view line)>;

struct CorvanelSession {
  uint32_t magic = 0;
  CorvanelSettings settings;
  CorvanelLogFunction log;
  std::function<void()> logClosed;

  uint16_t sequence = 0;
  TcpStream* socket = nullptr;  // the caller's
  // The size both sides' message buffers have since the greeting; 0 before.
  size_t bufferSize = 0;
  std::vector<uint8_t> sendBuffer;
  std::vector<uint8_t> receiveBuffer;  // the last whole message received
  std::vector<uint8_t> pending;        // received, not yet taken, plain bytes
  std::vector<uint8_t> scratch;        // what the socket gave, before TLS
  std::vector<uint8_t> records;        // TLS records on their way out
  uint8_t tlsOffered = 0;
  bool tlsActive = false;
  bool acceptedBeforeTls = false;
  std::unique_ptr<TlsMemoryClient> tls;
  std::string peerName;  // what the server's certificate must name
};

CorvanelStatus CorvanelCreateSession(CorvanelSession** session);
CorvanelStatus CorvanelFreeSession(CorvanelSession* session);

struct CorvanelSessionDeleter {
  void operator()(CorvanelSession* session) const { CorvanelFreeSession(session); }
};
using CorvanelSessionPtr = std::unique_ptr<CorvanelSession, CorvanelSessionDeleter>;

// Options by their exact names ("HostName", "Port", "IPDispatcherID",
// "IPDispatcherPasswd", "SSL", "User", "Password", "PublicKey",
// "DispatcherHost", "CAFile", "ReceiveIdleSeconds").
CorvanelStatus CorvanelSetOptionInt(CorvanelSession* session, std::string_view name,
                                    uint64_t number);
CorvanelStatus CorvanelSetOptionString(CorvanelSession* session, std::string_view name,
                                       const char* text);

struct CorvanelResolveRequest {
  CorvanelLogFunction log;
  std::function<void()> logClosed;
  std::string settingsFile;  // empty: none
  // The answer, in host order.
  uint32_t address = 0;
  uint16_t port = 0;
};
CorvanelStatus CorvanelResolveServer(CorvanelSession* session, CorvanelResolveRequest* request);

// Logs in on the connected socket; on failure `errorText`, when given, gets
// the failure's text (the server's message among them).
CorvanelStatus CorvanelLogin(TcpStream& socket, CorvanelSession* session, std::string* errorText);

// Whether the handle is one this library made and has not freed.
bool CorvanelIsValid(const CorvanelSession* session);

// Writes a log line through the session's hook.
void CorvanelLog(const CorvanelSession& session, std::string_view text);

}  // namespace qv
