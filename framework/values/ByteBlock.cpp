/*
 * Holds a value's bytes in one heap block, replaced whole whenever it grows, and copies them out
 * up to the caller's capacity.
 */
#include "framework/values/ByteBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/errors/GeneralError.h"

namespace qv {

const uint8_t* ByteBlock::ViewData() const {
  // Static, so the address handed out for an empty block stays valid after the return.
  static constexpr uint8_t kNoBytes = 0;
  return m_pData ? m_pData.get() : &kNoBytes;
}

void ByteBlock::Clear() {
  m_pData.reset();
  m_nSize = 0;
}

bool ByteBlock::Append(const void* bytes, uint64_t count) {
  if (count == 0) return true;
  if (m_nSize + count > kMaxValueBytes) return false;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[m_nSize + count]);
  if (!grown) return false;
  if (m_nSize) std::memcpy(grown.get(), m_pData.get(), m_nSize);
  // The old block is freed only by the move below, so the source may lie inside this same block.
  std::memcpy(grown.get() + m_nSize, bytes, count);
  m_nSize += count;
  m_pData = std::move(grown);
  return true;
}

uint8_t* ByteBlock::Allocate(uint64_t count) {
  Clear();
  if (count > kMaxValueBytes) return nullptr;
  m_pData.reset(new (std::nothrow) uint8_t[count]);
  if (m_pData) m_nSize = count;
  return m_pData.get();
}

int CopyBytesOut(const void* bytes, uint64_t size, void* target, uint64_t capacity,
                 const char* place) {
  if (!target || capacity > kMaxValueBytes) {
    QV_GENERAL_ERROR(place);
    return 0;
  }
  // A short target is no failure: 10 bytes into a capacity of 4 copies the first 4 and answers 1.
  const uint64_t count = std::min(capacity, size);
  if (count == 0) return 0;
  std::memcpy(target, bytes, count);
  return 1;
}

}  // namespace qv
