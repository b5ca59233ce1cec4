// CTypeBytebuf: a typed value holding a byte buffer.
#pragma once

#include "framework/ByteBlock.h"
#include "framework/HWTypeStd.h"

class CTypeBytebuf : public CHWTypeStd {
  QV_DECLARE_CLASS(CTypeBytebuf, CHWTypeStd)

 public:
  ~CTypeBytebuf() override;

  CID GetHWType() const override;
  void UnregisterObjectID() override;

  void ClearHwBuf() override;
  uint64_t GetHwBufSize() const override;
  void GetHwBuf(const void*& data, uint64_t& size) override;
  // Appends the bytes.
  void SetHwBuf(const void* data, uint64_t size) override;
  int CopyToBuffer(void* target, uint64_t capacity) override;

  // Empties the buffer and gives a new uninitialised block of `size` bytes to
  // fill in place; null (reported) above 2147483647 bytes or without memory.
  uint8_t* CreateHwBufBySize(uint64_t size);

 private:
  qv::ByteBlock m_Bytes;
};
