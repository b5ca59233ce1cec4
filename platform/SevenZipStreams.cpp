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
  if (offset < 0 && static_cast<uint64_t>(-(offset + 1)) >= base) return kNegativeSeek;
  if (offset > 0 && static_cast<uint64_t>(offset) > std::numeric_limits<uint64_t>::max() - base)
    return E_FAIL;
  target = base + static_cast<uint64_t>(offset);
  return S_OK;
}

}  // namespace

HRESULT CLocalArchiveSyncBufferInputStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  if (position_ > data_.size()) return E_FAIL;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(size, data_.size() - position_));
  if (count > 0) std::memcpy(data, data_.data() + position_, count);
  position_ += count;
  if (processed) *processed = static_cast<uint32_t>(count);
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferInputStream::Seek(int64_t offset, uint32_t origin,
                                                 uint64_t* newPosition) {
  uint64_t target = 0;
  const HRESULT code = SeekTarget(offset, origin, position_, data_.size(), target);
  if (code != S_OK) return code;
  if (target > data_.size()) return E_FAIL;
  position_ = target;
  if (newPosition) *newPosition = position_;
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferInputStream::GetSize(uint64_t* size) {
  if (!size) return E_POINTER;
  *size = data_.size();
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferOutputStream::Write(const void* data, uint32_t size,
                                                   uint32_t* processed) {
  if (processed) *processed = 0;
  return Guarded([&] {
    if (position_ + size > target_.max_size()) return E_OUTOFMEMORY;
    const size_t start = static_cast<size_t>(position_);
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
    target_.resize(static_cast<size_t>(size));
    return S_OK;
  });
}

}  // namespace qv::sevenzip
