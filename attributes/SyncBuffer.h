// The block buffer: a chain of memory blocks that holds an item's whole
// contents or a document. A block's bytes are the buffer's own (freed with it)
// or the caller's (never freed by it).
#pragma once

#include <cstdint>

#include "attributes/SyncPosition.h"
#include "platform/Com.h"
#include "platform/ComPtr.h"

namespace qv {

// {0340022E-3C83-4211-AC75-1F2F37E35645}
inline constexpr InterfaceId IID_ISyncBuffer =
    MakeInterfaceId(0x0340022E, 0x3C83, 0x4211, {0xAC, 0x75, 0x1F, 0x2F, 0x37, 0xE3, 0x56, 0x45});

class ISyncBuffer : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncBuffer;
  using Base = IComUnknown;
  // The sum of the block sizes.
  virtual HRESULT GetSize(uint64_t* size) = 0;
  // Memory for a block, to be handed back with AddBlockAt... (own 1) or FreeBlock.
  virtual HRESULT AllocateBlock(void** bytes, uint64_t size) = 0;
  // Frees memory from AllocateBlock; null is ignored.
  virtual HRESULT FreeBlock(void* bytes) = 0;
  // With `copy` the buffer keeps a copy of the bytes, its own; with `own` the
  // bytes themselves become the buffer's. Size 0 fails, freeing owned bytes.
  virtual HRESULT AddBlockAtHead(void* bytes, uint64_t size, int32_t copy, int32_t own) = 0;
  virtual HRESULT AddBlockAtTail(void* bytes, uint64_t size, int32_t copy, int32_t own) = 0;
  virtual HRESULT GetHeadPosition(SyncPosition* position) = 0;
  // The block at the position, then the position moves on (null after the
  // last); both outs may be omitted.
  virtual HRESULT GetNext(SyncPosition* position, void** bytes, uint64_t* size) = 0;
  virtual HRESULT GetCount(int32_t* count) = 0;
  virtual HRESULT GetBlockOwnership(SyncPosition position, int32_t* owned) = 0;
  // Unlinks the block. Its own bytes are freed when `free` is set and handed to
  // the caller (to free with FreeBlock) when not; the caller's never.
  virtual HRESULT RemoveAt(SyncPosition position, int32_t free) = 0;

 protected:
  ~ISyncBuffer() = default;
};

// A new empty buffer into `buffer`, which releases what it held.
HRESULT CreateSyncBuffer(ComPtr<ISyncBuffer>& buffer);

}  // namespace qv
