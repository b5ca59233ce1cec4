/*
 * Gives the 7-Zip library seekable streams over memory: one reads a chain of blocks as a single
 * run of bytes, the other writes into a vector that grows as needed. Each keeps its own position,
 * which Read or Write advances and Seek sets through the shared SeekTarget. The reader refuses
 * positions past its end; the writer accepts them and leaves the vector alone until the next
 * Write.
 */
#include "platform/SevenZipStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qv::sevenzip {
namespace {

// The position `offset` away from the start (0), `current` (1) or `end` (2).
HRESULT SeekTarget(int64_t offset, uint32_t origin, uint64_t current, uint64_t end,
                   uint64_t& target) {
  uint64_t base = 0;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = current;
      break;
    case 2:
      base = end;
      break;
    default:
      return E_FAIL;
  }
  // Adding 1 before negating keeps the lowest int64_t representable. With base 5, offset -5
  // compares 4 >= 5 and lands on 0, while offset -6 compares 5 >= 5 and is refused.
  if (offset < 0 && static_cast<uint64_t>(-(offset + 1)) >= base) return kNegativeSeek;
  if (offset > 0 && static_cast<uint64_t>(offset) > std::numeric_limits<uint64_t>::max() - base)
    return E_FAIL;
  // A negative offset becomes a huge unsigned value here, and the sum wraps round to the base
  // minus its size.
  target = base + static_cast<uint64_t>(offset);
  return S_OK;
}

}  // namespace

CLocalArchiveSyncBufferInputStream::CLocalArchiveSyncBufferInputStream(ZipBlocks blocks) {
  for (const std::span<const uint8_t> block : blocks) {
    if (block.empty()) continue;
    blocks_.push_back(block);
    starts_.push_back(total_);
    total_ += block.size();
  }
}

HRESULT CLocalArchiveSyncBufferInputStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  if (position_ > total_) return E_FAIL;
  auto* out = static_cast<uint8_t*>(data);
  uint32_t done = 0;
  // The block that holds the position: the last one starting at or before it.
  size_t block = std::upper_bound(starts_.begin(), starts_.end(), position_) - starts_.begin();
  // With blocks of 10 and 5 bytes the starts are 0 and 10: position 12 finds index 2, steps back
  // to block 1 and copies from offset 2. At position 15 nothing is left, and the call succeeds
  // with 0 bytes.
  for (block = block == 0 ? 0 : block - 1; done < size && block < blocks_.size(); ++block) {
    const size_t offset = static_cast<size_t>(position_ - starts_[block]);
    const size_t count = std::min<size_t>(size - done, blocks_[block].size() - offset);
    std::memcpy(out + done, blocks_[block].data() + offset, count);
    done += static_cast<uint32_t>(count);
    position_ += count;
  }
  if (processed) *processed = done;
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferInputStream::Seek(int64_t offset, uint32_t origin,
                                                 uint64_t* newPosition) {
  uint64_t target = 0;
  const HRESULT code = SeekTarget(offset, origin, position_, total_, target);
  if (code != S_OK) return code;
  if (target > total_) return E_FAIL;
  position_ = target;
  if (newPosition) *newPosition = position_;
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferInputStream::GetSize(uint64_t* size) {
  if (!size) return E_POINTER;
  *size = total_;
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferOutputStream::Write(const void* data, uint32_t size,
                                                   uint32_t* processed) {
  if (processed) *processed = 0;
  return Guarded([&] {
    if (position_ + size > target_.max_size()) return E_OUTOFMEMORY;
    const size_t start = static_cast<size_t>(position_);
    // Only grows the vector: a write inside it overwrites in place and keeps what follows.
    if (start + size > target_.size()) target_.resize(start + size);
    if (size > 0) std::memcpy(target_.data() + start, data, size);
    position_ += size;
    if (processed) *processed = size;
    return S_OK;
  });
}

HRESULT CLocalArchiveSyncBufferOutputStream::Seek(int64_t offset, uint32_t origin,
                                                  uint64_t* newPosition) {
  uint64_t target = 0;
  const HRESULT code = SeekTarget(offset, origin, position_, target_.size(), target);
  if (code != S_OK) return code;
  position_ = target;
  if (newPosition) *newPosition = position_;
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferOutputStream::SetSize(uint64_t size) {
  return Guarded([&] {
    if (size > target_.max_size()) return E_OUTOFMEMORY;
    // The position stays where it was, even when it now lies past the new end.
    target_.resize(static_cast<size_t>(size));
    return S_OK;
  });
}

}  // namespace qv::sevenzip
