// Whole local files into and out of block buffers. On failure `label` names
// the failing step (a fixed text such as "fs::readitem::ReadFile"), which the
// caller reports with the result; on success it is left alone.
#pragma once

#include <cstdint>
#include <string>

#include "attributes/SyncBuffer.h"

namespace qv {

// The largest block the read makes.
inline constexpr uint64_t kFileBlockSize = 0x100000;

// Appends the file's bytes at the buffer's tail in blocks of at most 1 MiB
// that the buffer owns; an empty file adds none. Files of 4 GiB or more are
// refused before anything is read. A link is never followed.
HRESULT ReadFileToSyncBuffer(const std::string& path, ISyncBuffer* buffer, const char** label);

// Replaces the file with the buffer's blocks in order: they go to a temporary
// file beside it, which is flushed and renamed over it, so a failure leaves
// the old file as it was. The folder must exist.
HRESULT WriteSyncBufferToFile(const std::string& path, ISyncBuffer* buffer, const char** label);

}  // namespace qv
