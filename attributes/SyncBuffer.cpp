/*
 * Keeps memory blocks in a doubly linked list whose nodes serve as the positions handed to
 * callers, cast to an opaque pointer type. Both add methods meet in AddBlock, which links a node
 * between two given neighbours, and RemoveAt alone unlinks and deletes, for the destructor too.
 * The byte total and block count change only in those two, so asking for them needs no walk. No
 * lock is taken here.
 */
#include "attributes/SyncBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ComObject.h"

namespace qv {
namespace {

class CSyncBuffer final : public ComObject<ISyncBuffer> {
 public:
  ~CSyncBuffer() override {
    while (m_pHead) RemoveAt(PositionOf(m_pHead), 1);
  }

  HRESULT GetSize(uint64_t* size) override {
    if (!size) return E_FAIL;
    *size = m_nSize;
    return S_OK;
  }
  // Uses malloc because RemoveAt and FreeBlock release with free. Where size_t has 32 bits, the
  // range check stops 0x100000001 from being cut down to a 1-byte block.
  HRESULT AllocateBlock(void** bytes, uint64_t size) override {
    if (!bytes || size == 0) return E_FAIL;
    *bytes = size <= SIZE_MAX ? std::malloc(static_cast<size_t>(size)) : nullptr;
    return *bytes ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT FreeBlock(void* bytes) override {
    std::free(bytes);
    return S_OK;
  }
  HRESULT AddBlockAtHead(void* bytes, uint64_t size, int32_t copy, int32_t own) override {
    return AddBlock(bytes, size, copy, own, nullptr, m_pHead);
  }
  HRESULT AddBlockAtTail(void* bytes, uint64_t size, int32_t copy, int32_t own) override {
    return AddBlock(bytes, size, copy, own, m_pTail, nullptr);
  }
  HRESULT GetHeadPosition(SyncPosition* position) override {
    if (!position) return E_FAIL;
    *position = PositionOf(m_pHead);
    return S_OK;
  }
  // The position has moved on before the caller sees the block, so a caller that kept the old
  // value may remove that block and continue.
  HRESULT GetNext(SyncPosition* position, void** bytes, uint64_t* size) override {
    if (!position || !*position) return E_FAIL;
    const Block* block = BlockAt(*position);
    if (bytes) *bytes = block->bytes;
    if (size) *size = block->size;
    *position = PositionOf(block->next);
    return S_OK;
  }
  HRESULT GetCount(int32_t* count) override {
    if (!count) return E_POINTER;
    *count = m_nCount;
    return S_OK;
  }
  HRESULT GetBlockOwnership(SyncPosition position, int32_t* owned) override {
    if (!position) return E_FAIL;
    if (owned) *owned = BlockAt(position)->owned ? 1 : 0;
    return S_OK;
  }
  HRESULT RemoveAt(SyncPosition position, int32_t free) override {
    if (!position) return E_FAIL;
    // Where a neighbour is missing, the list's own end pointer is set instead: removing the only
    // block leaves m_pHead and m_pTail null.
    Block* block = BlockAt(position);
    (block->prev ? block->prev->next : m_pHead) = block->next;
    (block->next ? block->next->prev : m_pTail) = block->prev;
    m_nSize -= block->size;
    --m_nCount;
    // With `free` 0 the pointer to owned bytes goes with the node, so the caller must have fetched
    // it through GetNext before.
    if (block->owned && free) std::free(block->bytes);
    delete block;
    return S_OK;
  }

 private:
  struct Block {
    void* bytes;
    uint64_t size;
    bool owned;
    Block* prev;
    Block* next;
  };

  static Block* BlockAt(SyncPosition position) { return reinterpret_cast<Block*>(position); }
  static SyncPosition PositionOf(Block* block) { return reinterpret_cast<SyncPosition>(block); }

  HRESULT AddBlock(void* bytes, uint64_t size, int32_t copy, int32_t own, Block* prev,
                   Block* next) {
    if (size == 0 && own) std::free(bytes);
    if (!bytes || size == 0) return E_FAIL;
    if (copy) {
      void* copied = nullptr;
      if (Failed(AllocateBlock(&copied, size))) return E_FAIL;
      std::memcpy(copied, bytes, static_cast<size_t>(size));
      bytes = copied;
    }
    // A copy is the buffer's memory whatever `own` says, so that it is freed.
    auto* block = new (std::nothrow) Block{bytes, size, own != 0 || copy != 0, prev, next};
    if (!block) {
      // Only the copy is freed. Without `copy` the bytes stay the caller's here even when `own` is
      // set, unlike the size 0 case above, and ReadFileToSyncBuffer relies on that.
      if (copy) std::free(bytes);
      return E_OUTOFMEMORY;
    }
    (prev ? prev->next : m_pHead) = block;
    (next ? next->prev : m_pTail) = block;
    m_nSize += size;
    ++m_nCount;
    return S_OK;
  }

  Block* m_pHead = nullptr;
  Block* m_pTail = nullptr;
  uint64_t m_nSize = 0;
  int32_t m_nCount = 0;
};

}  // namespace

HRESULT CreateSyncBuffer(ComPtr<ISyncBuffer>& buffer) {
  buffer.Reset();
  CSyncBuffer* created = NewComObject<CSyncBuffer>();
  if (!created) return E_OUTOFMEMORY;
  buffer = ComPtr<ISyncBuffer>(created);
  return S_OK;
}

}  // namespace qv
