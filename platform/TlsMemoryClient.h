// The client end of a TLS connection whose records travel through memory:
// the caller carries them over its own socket. The server's chain is checked
// against the system's trust store and an optional CA file, its name against
// the host name (or the address) the caller expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace qv {

class TlsMemoryClient {
 public:
  TlsMemoryClient() = default;
  ~TlsMemoryClient();
  TlsMemoryClient(const TlsMemoryClient&) = delete;
  TlsMemoryClient& operator=(const TlsMemoryClient&) = delete;

  // `peerName` is a host name or a dotted address.
  bool Start(const std::string& peerName, const std::string& caFile);
  // Feeds received records and runs the handshake on; what it wants sent is
  // appended to `out`. False when the handshake failed (see FailureText).
  bool Handshake(const uint8_t* in, size_t count, std::vector<uint8_t>& out);
  bool Finished() const { return finished_; }

  // The records of `count` plain bytes, appended to `out`.
  bool Encrypt(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);
  // Feeds received records; the plain bytes they complete are appended to
  // `plain`. False on a TLS error.
  bool Decrypt(const uint8_t* in, size_t count, std::vector<uint8_t>& plain);

  // OpenSSL's reason for the last failure, the certificate check's first.
  const std::string& FailureText() const { return failure_; }

 private:
  void Drain(std::vector<uint8_t>& out);
  void Fail();

  ssl_ctx_st* context_ = nullptr;
  ssl_st* connection_ = nullptr;
  bio_st* fromNetwork_ = nullptr;  // owned by the connection
  bio_st* toNetwork_ = nullptr;    // owned by the connection
  bool finished_ = false;
  std::string failure_;
};

}  // namespace qv
