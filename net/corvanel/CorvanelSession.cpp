/*
 * Creates and frees sessions, sets their options and finds the server's address. Both option
 * setters look names up in one descriptor table, and the settings file goes through the text
 * setter as well. CorvanelResolveServer installs the log hooks, applies the settings file and then
 * asks either the dispatcher or the host name lookup. It leaves the address in the request and the
 * name for the certificate check in the session.
 */
#include "net/corvanel/CorvanelSession.h"

#include <openssl/ssl.h>

#include <charconv>
#include <cstdio>

#include "net/corvanel/CorvanelReaders.h"
#include "net/corvanel/CorvanelRequests.h"
#include "net/corvanel/CorvanelSettingsFile.h"

namespace qv {

using namespace corvanel;

namespace {

// Put into a session at creation and cleared when it is freed; CorvanelIsValid compares against
// it.
constexpr uint32_t kMagic = 0xFF0101FF;

// One setting: its name, its kind and where it goes.
struct Descriptor {
  enum class Kind { kText, kNumber };
  const char* name;
  Kind kind;
  // A kText entry must set this and a kNumber entry setNumber: the option setters choose by kind
  // and use the member without testing it for null.
  std::optional<std::string> CorvanelSettings::*text = nullptr;
  void (*setNumber)(CorvanelSettings&, uint64_t) = nullptr;
  // Reads a number from a text; none for plain decimal numbers.
  uint64_t (*parse)(std::string_view) = nullptr;
};

// The match is exact, so "Never" or an empty text also gives 3.
uint64_t ParseSsl(std::string_view text) {
  if (text == "never") return 1;
  if (text == "required") return 2;
  return 3;
}

const Descriptor kDescriptors[] = {
    {"HostName", Descriptor::Kind::kText, &CorvanelSettings::hostName},
    {"Port", Descriptor::Kind::kNumber, nullptr,
     [](CorvanelSettings& s, uint64_t n) { s.port = static_cast<uint16_t>(n); }},
    {"IPDispatcherID", Descriptor::Kind::kText, &CorvanelSettings::dispatcherId},
    {"IPDispatcherPasswd", Descriptor::Kind::kText, &CorvanelSettings::dispatcherPassword},
    {"SSL", Descriptor::Kind::kNumber, nullptr,
     [](CorvanelSettings& s, uint64_t n) { s.ssl = static_cast<uint8_t>(n); }, ParseSsl},
    {"User", Descriptor::Kind::kText, &CorvanelSettings::user},
    {"Password", Descriptor::Kind::kText, &CorvanelSettings::password},
    {"PublicKey", Descriptor::Kind::kText, &CorvanelSettings::publicKey},
    {"DispatcherHost", Descriptor::Kind::kText, &CorvanelSettings::dispatcherHost},
    {"CAFile", Descriptor::Kind::kText, &CorvanelSettings::caFile},
    {"ReceiveIdleSeconds", Descriptor::Kind::kNumber, nullptr,
     [](CorvanelSettings& s, uint64_t n) { s.receiveIdleSeconds = static_cast<uint32_t>(n); }},
};

const Descriptor* FindDescriptor(std::string_view name) {
  for (const Descriptor& descriptor : kDescriptors)
    if (name == descriptor.name) return &descriptor;
  return nullptr;
}

}  // namespace

bool CorvanelIsValid(const CorvanelSession* session) {
  return session != nullptr && session->magic == kMagic;
}

void CorvanelLog(const CorvanelSession& session, std::string_view text) {
  if (!session.log) return;
  // With its CR LF a line comes to at most 4095 bytes; the rest of a longer text is dropped.
  std::string line(text.substr(0, 4093));
  line += "\r\n";
  session.log(2, line);
}

CorvanelStatus CorvanelCreateSession(CorvanelSession** session) {
  if (session == nullptr) return kInvalidArgument;
  // OpenSSL does this work once per process, so repeating the call for each session costs little.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  *session = new CorvanelSession;
  (*session)->magic = kMagic;
  return kSuccess;
}

CorvanelStatus CorvanelFreeSession(CorvanelSession* session) {
  if (!CorvanelIsValid(session)) return kInvalidArgument;
  // Called while the session still exists, before its hooks are destroyed with it.
  if (session->logClosed) session->logClosed();
  session->magic = 0;
  delete session;
  return kSuccess;
}

CorvanelStatus CorvanelSetOptionInt(CorvanelSession* session, std::string_view name,
                                    uint64_t number) {
  if (!CorvanelIsValid(session)) return kInvalidArgument;
  const Descriptor* descriptor = FindDescriptor(name);
  // A text option refuses a number, while CorvanelSetOptionString accepts number options as text.
  // "SSL" takes its code directly here, without ParseSsl.
  if (descriptor == nullptr || descriptor->kind != Descriptor::Kind::kNumber)
    return kInvalidArgument;
  descriptor->setNumber(session->settings, number);
  return kSuccess;
}

CorvanelStatus CorvanelSetOptionString(CorvanelSession* session, std::string_view name,
                                       const char* text) {
  if (!CorvanelIsValid(session)) return kInvalidArgument;
  const Descriptor* descriptor = FindDescriptor(name);
  if (descriptor == nullptr) return kInvalidArgument;
  const std::string_view value = text != nullptr ? text : "";
  if (descriptor->kind == Descriptor::Kind::kText) {
    auto& field = session->settings.*(descriptor->text);
    // Null and "-" both mean none. An empty text is stored as present, which matters for
    // "IPDispatcherID": even an empty one selects the dispatcher.
    if (text == nullptr || value == "-")
      field.reset();
    else
      field = std::string(value);
    return kSuccess;
  }
  uint64_t number = 0;
  // Plain numbers are read up to the first non-digit: "8025x" gives 8025. Text without leading
  // digits, or a number beyond 64 bits, gives 0.
  if (descriptor->parse != nullptr) {
    number = descriptor->parse(value);
  } else if (std::from_chars(value.data(), value.data() + value.size(), number).ec != std::errc()) {
    number = 0;
  }
  descriptor->setNumber(session->settings, number);
  return kSuccess;
}

namespace {

// Counts the waits for an answer, not requests: the lookup is sent once.
constexpr int kDispatcherAttempts = 10;

CorvanelStatus AskDispatcher(CorvanelSession& session, CorvanelResolveRequest& request) {
  const CorvanelSettings& settings = session.settings;
  // Each failure is logged and clears the address, so the request keeps no stale answer.
  auto fail = [&](const char* text) {
    CorvanelLog(session, text);
    request.address = 0;
    return kAccessDenied;
  };
  // Without a configured host this is 0, and the lookup fails below before a socket is opened.
  const uint32_t dispatcher = settings.dispatcherHost ? LookUpIpv4(*settings.dispatcherHost) : 0;
  DatagramExchange exchange;
  uint8_t buffer[255];
  const size_t length =
      CorvanelBuildDispatcherLookup(buffer, sizeof buffer, settings.dispatcherId.value_or(""),
                                    settings.dispatcherPassword.value_or(""));
  // Connected to the dispatcher, the socket takes its answer from nobody else.
  if (dispatcher == 0 || length == 0 ||
      !exchange.Open(dispatcher, kCorvanelDispatcherPort, std::chrono::seconds(1)) ||
      !exchange.Send(buffer, length))
    return fail("Could not create request to IP Dispatcher");
  for (int attempt = 0; attempt < kDispatcherAttempts; ++attempt) {
    const long received = exchange.Receive(buffer, sizeof buffer);
    // An empty or failed receive uses up one attempt. The first datagram that does arrive decides:
    // if it is not a valid reply, the wait ends.
    if (received <= 0) continue;
    CorvanelServerAddress server;
    const auto message = CorvanelCheckMessage(buffer, static_cast<size_t>(received));
    if (!message || CorvanelReadDispatcherReply(*message, server) != kSuccess) break;
    request.address = server.address;
    request.port = server.port;
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", server.address >> 24,
                  (server.address >> 16) & 255, (server.address >> 8) & 255, server.address & 255);
    // No host name is known on this path, so the certificate must name the address itself.
    session.peerName = dotted;
    return kSuccess;
  }
  return fail("IP Dispatcher: login or password incorrect");
}

}  // namespace

CorvanelStatus CorvanelResolveServer(CorvanelSession* session, CorvanelResolveRequest* request) {
  if (!CorvanelIsValid(session) || request == nullptr) return kInvalidArgument;
  // The hooks go in first so that the steps below can already log.
  session->log = request->log;
  session->logClosed = request->logClosed;
  // The file's options replace those set earlier. Its status is not passed on, so a missing file
  // leaves the session with the settings it had.
  if (!request->settingsFile.empty()) CorvanelReadSettingsFile(session, request->settingsFile);
  const CorvanelSettings& settings = session->settings;
  // The dispatcher takes precedence when a host name is set too.
  if (settings.dispatcherId) return AskDispatcher(*session, *request);
  if (!settings.hostName) {
    CorvanelLog(*session, "host name isn't specified");
    return kAccessDenied;
  }
  request->address = LookUpIpv4(*settings.hostName);
  request->port = settings.port;
  // The name as configured, not the address found for it, is what the certificate must carry.
  session->peerName = *settings.hostName;
  return kSuccess;
}

}  // namespace qv
