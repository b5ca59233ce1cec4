// CID: the 16-byte name key of classes, methods, parameters, members, errors
// and constants. The first 15 characters of the name, zero padded; longer
// names add a checksum byte of the rest.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

class CID {
 public:
  constexpr CID() = default;  // the key of the empty name: sixteen zero bytes
  constexpr explicit CID(std::string_view name) {
    size_t i = 0;
    for (; i < name.size() && i < 15 && name[i] != '\0'; ++i)
      m_Bytes[i] = static_cast<uint8_t>(name[i]);
    if (i < 15 || i >= name.size() || name[i] == '\0') return;
    unsigned sum = 0;
    for (; i < name.size() && name[i] != '\0'; ++i) sum += static_cast<uint8_t>(name[i]);
    sum &= 0xFF;
    m_Bytes[15] = static_cast<uint8_t>(sum >= 64 && sum <= 126 ? sum : sum % 62 + 64);
  }
  constexpr explicit CID(const std::array<uint8_t, 16>& bytes) : m_Bytes(bytes) {}

  static constexpr CID FromWords(uint64_t low, uint64_t high) {
    return CID(std::bit_cast<std::array<uint8_t, 16>>(std::array<uint64_t, 2>{low, high}));
  }

  constexpr uint64_t Word(int index) const {
    return std::bit_cast<std::array<uint64_t, 2>>(m_Bytes)[index];
  }
  // The hash of every CID-keyed table: the first four bytes, little-endian.
  constexpr uint32_t Hash() const {
    return uint32_t(m_Bytes[0]) | uint32_t(m_Bytes[1]) << 8 | uint32_t(m_Bytes[2]) << 16 |
           uint32_t(m_Bytes[3]) << 24;
  }
  constexpr const std::array<uint8_t, 16>& Bytes() const { return m_Bytes; }

  constexpr bool operator==(const CID& other) const {
    return Word(0) == other.Word(0) && Word(1) == other.Word(1);
  }
  constexpr bool IsNull() const;

  // The name when every character is printable and the padding is zero,
  // "[CID]" for the null key, otherwise 32 hexadecimal digits.
  std::string ToString() const;
  // The same into `text`, reusing its room.
  void ToString(std::string& text) const;

 private:
  std::array<uint8_t, 16> m_Bytes{};
};

// "No key": "[CID]", a zero, then ten fixed bytes. No name produces it, since a
// name key never has a non-zero byte after a zero byte.
inline constexpr CID NullCID(std::array<uint8_t, 16>{0x5B, 0x43, 0x49, 0x44, 0x5D, 0x00, 0xD6, 0x44,
                                                     0x08, 0x7C, 0x36, 0xC8, 0xFD, 0x19, 0xF4,
                                                     0xBB});

constexpr bool CID::IsNull() const { return *this == NullCID; }

// Keys ordered by their 16 bytes.
struct CIDByteOrder {
  bool operator()(const CID& left, const CID& right) const { return left.Bytes() < right.Bytes(); }
};

struct CIDHash {
  size_t operator()(const CID& key) const {
    return key.Word(0) * 0x9E3779B97F4A7C15ull ^ key.Word(1);
  }
};
