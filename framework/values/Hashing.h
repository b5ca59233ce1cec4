// Digests over byte buffers: MD5, SHA-256 and HMAC-SHA-256. Digests are raw bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qv {

using MD5Digest = std::array<uint8_t, 16>;
using Sha256Digest = std::array<uint8_t, 32>;

struct DigestEngine;

// A running digest. Finishing writes the digest and starts the state over, so a
// state can be reused for the next message.
class DigestState {
 public:
  DigestState(DigestState&&) noexcept;
  DigestState& operator=(DigestState&&) noexcept;
  ~DigestState();

  void Add(const void* bytes, size_t length);
  void Finish(uint8_t* digest);

 protected:
  enum class Kind { MD5, Sha256 };
  explicit DigestState(Kind kind);

 private:
  std::unique_ptr<DigestEngine> m_engine;
};

class MD5State : public DigestState {
 public:
  MD5State() : DigestState(Kind::MD5) {}
};

class Sha256State : public DigestState {
 public:
  Sha256State() : DigestState(Kind::Sha256) {}
};

void MD5(const void* bytes, size_t length, MD5Digest& digest);

// A digest as lower-case hexadecimal digits.
std::string HexLower(std::span<const uint8_t> digest);

}  // namespace qv

void MD5Update(qv::MD5State& state, const void* bytes, size_t length);
void MD5Final(qv::MD5Digest& digest, qv::MD5State& state);

void Sha256(const void* bytes, size_t length, qv::Sha256Digest& digest);
void Sha256Update(qv::Sha256State& state, const void* bytes, size_t length);
void Sha256Final(qv::Sha256State& state, qv::Sha256Digest& digest);

void HmacSha256(const void* key, size_t keyLength, const void* message, size_t length,
                qv::Sha256Digest& digest);

// The key is given as standard base64 text and decoded up to its first character
// outside the alphabet. Answers null when memory runs out.
std::unique_ptr<qv::Sha256Digest> HmacSha256Base64Key(const void* message, size_t length,
                                                      std::string_view keyText);
