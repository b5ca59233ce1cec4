// The order of map keys and ordered-map items: the number made of bytes 8 to 15
// of the value, then the number made of bytes 0 to 7, both little-endian and
// unsigned. It is not alphabetical, and stored files follow it. A strong and a
// weak reference to one object are one key.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>

#include "framework/core/DaValue.h"

struct ValueOrderKey {
  uint64_t high;
  uint64_t low;
  auto operator<=>(const ValueOrderKey&) const = default;
};

inline ValueOrderKey OrderKeyOf(const DaValue& value) {
  // The value's two words as stored: type word (bytes 0 to 7), payload (8 to 15).
  uint64_t words[2];
  static_assert(sizeof words == sizeof(DaValue));
  std::memcpy(words, static_cast<const void*>(&value), sizeof words);
  const uint64_t low = words[0] == DaValue::kWeak ? DaValue::kStrong : words[0];
  return ValueOrderKey{words[1], low};
}

struct ValueOrderKeyHash {
  size_t operator()(const ValueOrderKey& key) const {
    return (key.high * 0x9E3779B97F4A7C15ull) ^ (key.low + (key.low << 6) + (key.low >> 2));
  }
};
