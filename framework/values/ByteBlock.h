// ByteBlock: the heap block a byte buffer or a UTF-8 string owns. Values stay
// within 2147483647 bytes; growing allocates a block of the exact new size.
#pragma once

#include <cstdint>
#include <memory>

namespace qv {

inline constexpr uint64_t kMaxValueBytes = 2147483647;

class ByteBlock {
 public:
  const uint8_t* Data() const { return m_pData.get(); }
  uint64_t Size() const { return m_nSize; }
  // The data a byte view gives: never null, so an empty value still has a
  // byte view and copying it is not a failure.
  const uint8_t* ViewData() const;

  void Clear();
  // False, with the value unchanged, past the size limit or when memory runs out.
  bool Append(const void* bytes, uint64_t count);
  // Replaces the bytes by `count` uninitialised ones for the caller to fill;
  // null, with the value empty, past the size limit or when memory runs out.
  uint8_t* Allocate(uint64_t count);

 private:
  std::unique_ptr<uint8_t[]> m_pData;
  uint64_t m_nSize = 0;
};

// The copy-out of every byte view: min(capacity, size) bytes. A null target
// or a capacity past the size limit is reported under `place` and answers 0;
// copying nothing answers 0 without a report.
int CopyBytesOut(const void* bytes, uint64_t size, void* target, uint64_t capacity,
                 const char* place);

}  // namespace qv
