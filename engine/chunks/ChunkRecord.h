// The record of one copied item in a metadata chunk file. A chunk file is a
// plain sequence of records, without header or trailer:
//   0  u32 LE  record size, these 24 header bytes included: 24 + 16 * n
//   4  u32     reserved, 0; a record with another value is skipped
//   8  u64 LE  the item's last-write time (a file time)
//  16  u64 LE  its alternative last-write time, 0 when it has none
//  24  n * 16  the name keys of the item's path below the tree's root, from the
//              root's child down to the item itself
// The files come from shared storages, so the parser trusts none of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "framework/core/CID.h"

namespace qv {

inline constexpr size_t kChunkRecordHeaderSize = 24;
inline constexpr size_t kChunkRecordKeySize = 16;
// The local file the copies of a run append to.
inline constexpr char kLocalChunkFileName[] = "defch";
// Item data recorded in the local file beyond which the next copy hands it to
// the storage; reaching it exactly is not enough.
inline constexpr uint64_t kChunkUploadThreshold = 1024 * 1024;

struct ChunkRecord {
  uint64_t lastWrite = 0;
  uint64_t altLastWrite = 0;
  std::vector<CID> keys;  // the root's child first, the item last
};

// The record's bytes; empty for a record without keys, which is never written.
std::vector<uint8_t> EncodeChunkRecord(const ChunkRecord& record);
// The size field at the start of `bytes` (at least 4 of them).
uint32_t ChunkRecordSize(std::span<const uint8_t> bytes);
// One whole record (exactly its size field's bytes): its times and the whole
// keys behind its header. False for a record whose reserved field is not 0 or
// whose size field does not give its length.
bool DecodeChunkRecord(std::span<const uint8_t> bytes, ChunkRecord& record);

// A name a storage's chunk file may have: a plain file name (no "/", not "."
// or "..") longer than 3 characters whose extension is "mce" in any case, or
// which passes once its last extension is cut ("a.mce.part").
bool IsChunkName(std::string_view name);

}  // namespace qv
