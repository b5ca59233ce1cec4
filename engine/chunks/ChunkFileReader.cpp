/*
 * Splits a chunk file into records by the size field at the start of each and hands them to a
 * visitor. Files under 4096 bytes are read at once and walked in memory; from 4096 up each record
 * is read on its own. Both ways stop at the first bad size, since nothing else marks where a next
 * record would begin.
 */
#include "engine/chunks/ChunkFileReader.h"

#include <array>
#include <vector>

#include "engine/chunks/ChunkRecord.h"
#include "platform/InputFile.h"

namespace qv {
namespace {

bool IsPlausibleSize(uint32_t size, uint64_t fileSize) {
  // The lower bound of 24 makes a walk advance with each record and keeps size - 4 from wrapping
  // below zero.
  return size >= kChunkRecordHeaderSize && size <= fileSize;
}

// Walks the records held whole in `bytes`; answers the length walked.
size_t WalkRecords(std::span<const uint8_t> bytes, const ChunkRecordVisitor* visit) {
  size_t at = 0;
  while (bytes.size() - at >= 4) {
    const uint32_t size = ChunkRecordSize(bytes.subspan(at));
    // With 100 bytes whose first records take 40 and 40, a third that claims 40 of the 20 left
    // ends the walk, and 80 is answered.
    if (!IsPlausibleSize(size, bytes.size()) || size > bytes.size() - at) break;
    if (visit) (*visit)(bytes.subspan(at, size));
    at += size;
  }
  return at;
}

void ReadRecordByRecord(InputFile& file, uint64_t fileSize, const ChunkRecordVisitor& visit) {
  std::vector<uint8_t> record;
  uint64_t done = 0;
  while (done < fileSize) {
    std::array<uint8_t, 4> sizeField{};
    size_t got = 0;
    if (file.Read(sizeField.data(), sizeField.size(), got) != 0 || got != sizeField.size()) return;
    const uint32_t size = ChunkRecordSize(sizeField);
    if (!IsPlausibleSize(size, fileSize)) return;
    record.assign(sizeField.begin(), sizeField.end());
    record.resize(size);
    // The size was checked against the whole file, not against what is left of it, so a last
    // record that claims too much shows as a short read here.
    if (file.Read(record.data() + 4, size - 4, got) != 0 || got != size - 4) return;
    visit(record);
    done += size;
  }
}

}  // namespace

size_t WholeChunkRecordsLength(std::span<const uint8_t> bytes) {
  return WalkRecords(bytes, nullptr);
}

void ReadChunkFile(const std::string& path, const ChunkRecordVisitor& visit) {
  InputFile file;
  if (file.Open(path) != 0) return;
  uint64_t fileSize = 0;
  if (file.GetSize(fileSize) != 0 || fileSize > UINT32_MAX) return;
  if (fileSize >= kChunkFileOneReadLimit) {
    ReadRecordByRecord(file, fileSize, visit);
    return;
  }
  std::array<uint8_t, kChunkFileOneReadLimit> buffer;
  size_t got = 0;
  if (file.Read(buffer.data(), buffer.size(), got) != 0) return;
  // A file that grew since its size was taken is read as far as its size went.
  if (got > fileSize) got = static_cast<size_t>(fileSize);
  WalkRecords(std::span<const uint8_t>(buffer.data(), got), &visit);
}

}  // namespace qv
