// A client session logged in to the test server.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "net/corvanel/CorvanelSession.h"
#include "tests/support/CorvanelTestServer.h"

namespace qv::test {

// What a test sets on a session before logging in. An absent user, password or key leaves that
// option unset, while an empty string is still set, so no password and an empty password stay two
// different cases.
struct ClientSettings {
  std::string ssl = "otherwise";
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> publicKey;
  std::string hostName = "127.0.0.1";
  std::string caFile;
  uint32_t idleSeconds = 60;
};

class CorvanelClient {
 public:
  CorvanelClient() {
    CorvanelSession* made = nullptr;
    CorvanelCreateSession(&made);
    session_.reset(made);
  }

  CorvanelSession* Session() { return session_.get(); }
  TcpStream& Socket() { return socket_; }
  std::string& LogLines() { return log_; }

  // The optional settings are tested for presence, not for content; only an empty caFile counts as
  // not given.
  void Apply(const ClientSettings& settings) {
    CorvanelSession* s = session_.get();
    CorvanelSetOptionString(s, "HostName", settings.hostName.c_str());
    CorvanelSetOptionString(s, "SSL", settings.ssl.c_str());
    if (settings.user) CorvanelSetOptionString(s, "User", settings.user->c_str());
    if (settings.password) CorvanelSetOptionString(s, "Password", settings.password->c_str());
    if (settings.publicKey) CorvanelSetOptionString(s, "PublicKey", settings.publicKey->c_str());
    if (!settings.caFile.empty()) CorvanelSetOptionString(s, "CAFile", settings.caFile.c_str());
    CorvanelSetOptionInt(s, "ReceiveIdleSeconds", settings.idleSeconds);
  }

  // Resolves, connects and logs in; the login's status.
  CorvanelStatus Login(int port, const ClientSettings& settings, std::string* error = nullptr) {
    Apply(settings);
    CorvanelSetOptionInt(session_.get(), "Port", static_cast<uint64_t>(port));
    CorvanelResolveRequest request;
    // The callback outlives this call: lines logged by later file calls still land in log_. It
    // holds this, so the client must stay at its address after Login.
    request.log = [this](int, std::string_view line) { log_ += line; };
    const CorvanelStatus resolved = CorvanelResolveServer(session_.get(), &request);
    if (resolved != corvanel::kSuccess) return resolved;
    return Connect(request.address, request.port, error);
  }

  // A failed open or connect answers kClosed and leaves *error as it was; the text is handed over
  // only once CorvanelLogin has run.
  CorvanelStatus Connect(uint32_t address, uint16_t port, std::string* error) {
    if (socket_.Open() != 0 || socket_.Connect(address, port) != 0) return corvanel::kClosed;
    std::string text;
    const CorvanelStatus status = CorvanelLogin(socket_, session_.get(), &text);
    if (error != nullptr) *error = text;
    return status;
  }

 private:
  // Declared before session_, so the session logged in over this stream is destroyed first.
  TcpStream socket_;
  CorvanelSessionPtr session_;
  std::string log_;
};

}  // namespace qv::test
