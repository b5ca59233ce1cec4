// CTypeBytebuf: a typed value holding a byte buffer.
#pragma once

#include "framework/values/ByteBlockValue.h"

class CTypeBytebuf : public CByteBlockValue<CTypeBytebuf> {
  QV_DECLARE_CLASS(CTypeBytebuf, CHWTypeStd)

 public:
  CID GetHWType() const override;

  // Empties the buffer and gives a new uninitialised block of `size` bytes to
  // fill in place; null (reported) above 2147483647 bytes or without memory.
  uint8_t* CreateHwBufBySize(uint64_t size);
};
