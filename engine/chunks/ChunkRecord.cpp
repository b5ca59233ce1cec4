/*
 * Turns a ChunkRecord into its bytes and back, and tests chunk file names. Numbers go through the
 * two little-endian helpers byte by byte, so the format does not depend on the machine's byte
 * order. Decoding checks the length, the size field and the reserved field before it touches the
 * caller's record.
 */
#include "engine/chunks/ChunkRecord.h"

#include <strings.h>

#include <cstring>

namespace qv {
namespace {

void PutLittleEndian(uint8_t* at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* at, size_t width) {
  uint64_t value = 0;
  // Widened to 64 bits first: shifting an int by 32 or more is undefined.
  for (size_t i = 0; i < width; ++i) value |= uint64_t(at[i]) << (8 * i);
  return value;
}

bool IsPlainName(std::string_view name) {
  // The length 2 is given so that the zero byte is one of the characters searched for instead of
  // ending the literal.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool HasChunkExtension(std::string_view name) {
  if (name.size() <= 3) return false;
  const size_t point = name.rfind('.');
  if (point == std::string_view::npos) return false;
  const std::string_view extension = name.substr(point + 1);
  if (extension.size() == 3 && strncasecmp(extension.data(), "mce", 3) == 0) return true;
  // "a.mce.part" fails on "part" and is tried again as "a.mce"; each cut shortens the name, so the
  // recursion ends.
  return HasChunkExtension(name.substr(0, point));
}

}  // namespace

std::vector<uint8_t> EncodeChunkRecord(const ChunkRecord& record) {
  if (record.keys.empty()) return {};
  const size_t size = kChunkRecordHeaderSize + kChunkRecordKeySize * record.keys.size();
  // Zero-filled, which leaves the reserved field at 4 to 7 as 0. Two keys give 24 + 32 = 56 bytes.
  std::vector<uint8_t> bytes(size, 0);
  PutLittleEndian(&bytes[0], size, 4);
  PutLittleEndian(&bytes[8], record.lastWrite, 8);
  PutLittleEndian(&bytes[16], record.altLastWrite, 8);
  uint8_t* at = &bytes[kChunkRecordHeaderSize];
  for (const CID& key : record.keys) {
    std::memcpy(at, key.Bytes().data(), kChunkRecordKeySize);
    at += kChunkRecordKeySize;
  }
  return bytes;
}

uint32_t ChunkRecordSize(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(GetLittleEndian(bytes.data(), 4));
}

bool DecodeChunkRecord(std::span<const uint8_t> bytes, ChunkRecord& record) {
  // The length test comes first because ChunkRecordSize reads four bytes unchecked.
  if (bytes.size() < kChunkRecordHeaderSize || ChunkRecordSize(bytes) != bytes.size() ||
      GetLittleEndian(&bytes[4], 4) != 0)
    return false;
  record.lastWrite = GetLittleEndian(&bytes[8], 8);
  record.altLastWrite = GetLittleEndian(&bytes[16], 8);
  record.keys.clear();
  // Trailing bytes short of a whole key are not a key.
  for (size_t at = kChunkRecordHeaderSize; at + kChunkRecordKeySize <= bytes.size();
       at += kChunkRecordKeySize) {
    std::array<uint8_t, 16> key{};
    std::memcpy(key.data(), &bytes[at], kChunkRecordKeySize);
    record.keys.emplace_back(key);
  }
  return true;
}

bool IsChunkName(std::string_view name) { return IsPlainName(name) && HasChunkExtension(name); }

}  // namespace qv
