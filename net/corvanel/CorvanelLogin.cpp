// The login exchange: hello, greeting, challenges, result, with TLS started
// after the greeting or after the verdict when the server asks for it.
#include <string>

#include "net/corvanel/CorvanelReaders.h"
#include "net/corvanel/CorvanelRequests.h"
#include "net/corvanel/CorvanelSession.h"
#include "net/corvanel/CorvanelTransport.h"

namespace qv {

using namespace corvanel;

namespace {

// The limit until the greeting names the server's buffer size: the hello is built in this much,
// and replies before that must fit in it.
constexpr size_t kFirstBufferSize = 512;
// A buffer must hold a put piece of one byte; beyond this a server's size
// is not taken as a reason to allocate.
constexpr size_t kSmallestBuffer = kCorvanelPutOverhead + 1;
// 16 << 20 is 16777216 bytes, itself still accepted.
constexpr size_t kLargestBuffer = size_t{16} << 20;

// With this ssl setting the login fails rather than go on in clear; in this exchange the setting
// otherwise only travels in the hello.
constexpr uint8_t kTlsRequired = 2;

// One login over a borrowed session. Run sends the hello and repeats Step while it gives kGoesOn;
// Step receives bytes, hands one whole message to HandleMessage, or passes what is no message to
// HandshakeData.
struct Login {
  CorvanelSession& session;
  // Text for the caller. It may be empty after a failure, and after a success it may hold the text
  // that came with the server's verdict, so only the status tells the outcome.
  std::string error;

  CorvanelStatus Run();

 private:
  CorvanelStatus Step();
  CorvanelStatus HandleMessage(const CorvanelMessage& message);
  CorvanelStatus Greeting(const CorvanelMessage& message);
  CorvanelStatus Challenge(const CorvanelMessage& message);
  CorvanelStatus Result(const CorvanelMessage& message);
  CorvanelStatus HandshakeData();
  bool StartTls();
  // Handshake bytes go straight to the socket, outside the message layer. A handshake step may
  // produce nothing to send, which counts as sent.
  bool SendRaw(const std::vector<uint8_t>& bytes) {
    return bytes.empty() || session.socket->SendAll(bytes.data(), bytes.size());
  }
  size_t Capacity() const {
    return session.bufferSize != 0 ? session.bufferSize : kFirstBufferSize;
  }
  // A handshake still under way counts as off, since tlsActive is set only when it has finished.
  bool TlsRequiredButOff() const {
    return session.settings.ssl == kTlsRequired && !session.tlsActive;
  }
};

CorvanelStatus Login::Run() {
  const CorvanelSettings& settings = session.settings;
  // A public key takes precedence over a user name, and with neither the method is 1. Challenge
  // follows the same precedence.
  const uint8_t method = settings.publicKey ? 3 : settings.user ? 2 : 1;
  uint8_t hello[kFirstBufferSize];
  // Built in a local buffer because the session's send buffer gets its size only from the
  // greeting.
  const size_t length =
      CorvanelBuildHello(hello, sizeof hello, ++session.sequence, settings.ssl, method);
  if (length == 0) return kAccessDenied;
  if (!session.socket->SendAll(hello, length)) {
    CorvanelLog(session, "client: server is terminated");
    return kClosed;
  }
  CorvanelStatus status = kGoesOn;
  while (status == kGoesOn) status = Step();
  return status;
}

CorvanelStatus Login::Step() {
  std::vector<uint8_t>& pending = session.pending;
  // TLS has been started but not finished: the bytes coming in may be handshake records, which can
  // be shorter than a message header and must not be held back.
  const bool handshaking = session.tls && !session.tlsActive;
  // Outside a handshake every byte belongs to a message: one cut short is
  // waited for as far as the buffer holds it.
  bool waitForMore = pending.empty() || (!handshaking && pending.size() <= kHeaderSize);
  if (!waitForMore && CorvanelLooksLikeMessage(pending.data(), pending.size())) {
    const size_t total = CorvanelClaimedTotal(pending.data());
    // With a capacity of 512 and 120 bytes in, a claimed total of 300 is waited for; one of 600 is
    // not, as it could never fit.
    waitForMore = total <= Capacity() && pending.size() < total;
  }
  if (waitForMore) {
    if (CorvanelReceiveSome(session, Capacity()) < 0) {
      CorvanelLog(session, "client: server is terminated");
      return kClosed;
    }
    return kGoesOn;
  }
  if (CorvanelLooksLikeMessage(pending.data(), pending.size())) {
    if (const auto message = CorvanelCheckMessage(pending.data(), pending.size())) {
      // The message is handled from a copy: its bytes leave the pending ones.
      const auto end = pending.begin() + static_cast<long>(message->Total());
      const std::vector<uint8_t> bytes(pending.begin(), end);
      // Only this message's bytes go. Those behind it stay pending for the next step, which may be
      // the handshake this message starts.
      pending.erase(pending.begin(), end);
      // Checked again over the copy, because `message` was made over bytes that have just been
      // erased.
      return HandleMessage(*CorvanelCheckMessage(bytes.data(), bytes.size()));
    }
  }
  return HandshakeData();
}

CorvanelStatus Login::HandshakeData() {
  // No TLS can have been started before the greeting, so bytes that are no message are an error
  // here.
  if (session.bufferSize == 0) return kProtocolError;
  if (!session.tls || session.tlsActive) {
    error = "Unknown data";
    return kInvalidArgument;
  }
  if (session.pending.size() > session.bufferSize) {
    error = "Wrong SSL buffer size";
    return kProtocolError;
  }
  std::vector<uint8_t> out;
  const bool stepped = session.tls->Handshake(session.pending.data(), session.pending.size(), out);
  // The handshake has been given all of these bytes; the buffer must be empty before Decrypt puts
  // plain bytes into it.
  session.pending.clear();
  // The output is sent before the step's result is looked at, so what a failing handshake still
  // produced reaches the server too.
  if (!SendRaw(out) || !stepped) {
    error = "TLS with " + session.peerName + " failed: " + session.tls->FailureText();
    return kAccessDenied;
  }
  session.tlsActive = session.tls->Finished();
  if (session.tlsActive) {
    // Records behind the handshake's last one may already be in.
    if (!session.tls->Decrypt(nullptr, 0, session.pending)) return kProtocolError;
    // The server had already accepted the login and only TLS was outstanding. Otherwise the
    // challenges follow, now encrypted.
    if (session.acceptedBeforeTls) return kSuccess;
  }
  return kGoesOn;
}

CorvanelStatus Login::HandleMessage(const CorvanelMessage& message) {
  switch (message.kind) {
    case kReply:
      return Greeting(message);
    case kAuthChallenge:
      return Challenge(message);
    case kAuthResult:
      return Result(message);
    default:
      return kProtocolError;
  }
}

CorvanelStatus Login::Greeting(const CorvanelMessage& message) {
  CorvanelReplyHeader header;
  if (CorvanelParseReplyHeader(message, header) != kSuccess || header.answeredKind != kHello) {
    error = "Incorrect Greeting message";
    return kInvalidArgument;
  }
  CorvanelGreeting greeting;
  CorvanelReadGreeting(message, greeting);
  // Together with the next test this lets only version 2 through.
  if (greeting.version > 2) {
    error =
        "Your client application does not support this version of Corvanel. Please download a new "
        "version of the client application";
    return kVersionNotSupported;
  }
  if (greeting.version < 2) {
    error = "Corvanel is outdated. Please download a new version of Corvanel";
    return kVersionNotSupported;
  }
  // The size comes from the server and decides an allocation, so both ends are checked. The lower
  // one also keeps an upload's piece at one byte or more.
  if (greeting.bufferSize < kSmallestBuffer || greeting.bufferSize > kLargestBuffer) {
    error = "Internal buffer isn't created";
    return kInvalidArgument;
  }
  session.bufferSize = greeting.bufferSize;
  // Filled to its full size, since the builders write into it through data() and take size() as
  // their capacity.
  session.sendBuffer.assign(session.bufferSize, 0);
  session.receiveBuffer.reserve(session.bufferSize);
  session.tlsOffered = greeting.startTls;
  session.tlsActive = false;
  session.acceptedBeforeTls = false;
  if (greeting.startTls != 0) return StartTls() ? kGoesOn : kInvalidArgument;
  return kGoesOn;
}

// Answers under the challenge's own sequence, not a new one. A refusal is sent like an answer and
// the login goes on, leaving the verdict to the server.
CorvanelStatus Login::Challenge(const CorvanelMessage& message) {
  if (session.bufferSize == 0) return kProtocolError;
  // With TLS required, nothing of the login leaves the machine in clear.
  if (TlsRequiredButOff()) {
    error =
        "The server " + session.peerName + " does not encrypt the connection, which is required";
    return kAccessDenied;
  }
  const CorvanelSettings& settings = session.settings;
  uint8_t* buffer = session.sendBuffer.data();
  const size_t capacity = session.sendBuffer.size();
  size_t length = 0;
  CorvanelChallenge challenge;
  const CorvanelStatus read = CorvanelReadChallenge(message, challenge);
  // Only a login by user name answers challenges. This test also guarantees that settings.user
  // holds a value in the last branch.
  if (settings.publicKey || !settings.user) {
    length = CorvanelBuildChallengeRefusal(buffer, capacity, message.sequence, kInvalidArgument,
                                           "Unknown authentication type");
  } else if (read != kSuccess) {
    length = CorvanelBuildChallengeRefusal(buffer, capacity, message.sequence, read, {});
  } else if (challenge.type != 2 || (challenge.item != 'l' && challenge.item != 'p')) {
    length =
        CorvanelBuildChallengeRefusal(buffer, capacity, message.sequence, kInvalidArgument, {});
  } else {
    // A missing password is sent as an empty one. The conditional makes a temporary string, which
    // the reference keeps alive until the answer is built.
    const std::string& value =
        challenge.item == 'l' ? *settings.user : settings.password.value_or(std::string());
    length =
        CorvanelBuildChallengeAnswer(buffer, capacity, message.sequence, challenge.item, value);
  }
  // While a handshake is under way nothing may be sent as a message, as it would go out between
  // the handshake's records.
  if (length == 0 || (session.tls && !session.tlsActive)) return kProtocolError;
  if (!CorvanelSendMessage(session, buffer, length)) {
    CorvanelLog(session, "client: server is terminated");
    return kClosed;
  }
  return kGoesOn;
}

CorvanelStatus Login::Result(const CorvanelMessage& message) {
  CorvanelAuthResult result;
  if (CorvanelReadAuthResult(message, result) != kSuccess || result.exchange != kAuthChallenge)
    return kProtocolError;
  error = result.hasText ? std::string(result.text) : std::string();
  // Verdict 0 refuses, 1 accepts, and 2 accepts on condition of TLS: there the login succeeds only
  // when HandshakeData sees the handshake finish.
  switch (result.verdict) {
    case 0:
      return kAuthRefused;
    case 1:
      // Needed besides the test in Challenge: a server may accept without having sent a challenge.
      if (TlsRequiredButOff()) {
        error = "The server " + session.peerName +
                " does not encrypt the connection, which is required";
        return kAccessDenied;
      }
      return kSuccess;
    case 2:
      // Must be cleared before the handshake, or Step would treat the server's records as
      // messages.
      session.tlsActive = false;
      session.acceptedBeforeTls = true;
      return StartTls() ? kGoesOn : kInvalidArgument;
    default:
      return kProtocolError;
  }
}

// Makes a new TLS client and sends its first handshake bytes, which it produces from no input. The
// rest runs through Step and HandshakeData, so true means started, not encrypted. Callers clear
// tlsActive first.
bool Login::StartTls() {
  if (session.bufferSize == 0) return false;
  session.tls = std::make_unique<TlsMemoryClient>();
  std::vector<uint8_t> hello;
  if (!session.tls->Start(session.peerName, session.settings.caFile.value_or(std::string())) ||
      !session.tls->Handshake(nullptr, 0, hello) || !SendRaw(hello)) {
    error = "Could not initialize SSL context";
    return false;
  }
  return true;
}

}  // namespace

// The session keeps the socket's address, so the socket must outlive the session's use of it. The
// idle limit set here is not put back afterwards and so holds for the later file operations too.
// errorText may be null.
CorvanelStatus CorvanelLogin(TcpStream& socket, CorvanelSession* session, std::string* errorText) {
  if (errorText != nullptr) errorText->clear();
  if (!CorvanelIsValid(session)) return kInvalidArgument;
  session->socket = &socket;
  socket.SetIdleLimit(std::chrono::seconds(session->settings.receiveIdleSeconds));
  Login login{*session, {}};
  const CorvanelStatus status = login.Run();
  if (errorText != nullptr) *errorText = login.error;
  return status;
}

}  // namespace qv
