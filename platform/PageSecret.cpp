/*
 * Makes page secrets from OpenSSL's random bytes and checks offered texts against them.
 */
#include "platform/PageSecret.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include "platform/Format.h"

namespace qv {

std::string NewPageSecret() {
  std::array<uint8_t, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  std::string text;
  for (const uint8_t byte : bytes) AppendHexByte(text, byte);
  // OPENSSL_cleanse, since a plain fill of an array about to die may be optimized away.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return text;
}

bool MatchesPageSecret(std::string_view secret, std::string_view offered) {
  // CRYPTO_memcmp reads the same length from both sides, so unequal sizes must leave here.
  if (secret.empty() || offered.size() != secret.size()) return false;
  return CRYPTO_memcmp(secret.data(), offered.data(), secret.size()) == 0;
}

}  // namespace qv
