/*
 * Computes an HMAC-SHA-256 of the pointer's value under a GUID made at the first call, and returns
 * the digest's first four bytes.
 */
#include "framework/core/ObjectTag.h"

#include <array>
#include <cstring>

#include "framework/values/Hashing.h"
#include "platform/Guid.h"

uint32_t ObjectTag(const void* object) {
  static const std::array<uint8_t, 16> key = qv::NewGuid();
  const auto place = reinterpret_cast<uintptr_t>(object);
  qv::Sha256Digest digest;
  HmacSha256(key.data(), key.size(), &place, sizeof place, digest);
  uint32_t tag;
  std::memcpy(&tag, digest.data(), sizeof tag);
  return tag;
}
