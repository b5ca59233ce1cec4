// Reading a metadata chunk file record by record. No record is read past its
// own size or the file's end: a record that claims more is where reading stops,
// and the records before it count.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qv {

// Small files are read in one read into a fixed buffer, larger ones a record at a time.
inline constexpr size_t kChunkFileOneReadLimit = 4096;

using ChunkRecordVisitor = std::function<void(std::span<const uint8_t> record)>;

// Hands every whole record of the file to the visitor, in file order. A file
// that cannot be opened (a missing local chunk file is the usual case) or is
// 4 GiB or larger is not read; nothing is reported.
void ReadChunkFile(const std::string& path, const ChunkRecordVisitor& visit);

// The length of the whole records at the start of `bytes`, walked as above.
size_t WholeChunkRecordsLength(std::span<const uint8_t> bytes);

}  // namespace qv
