/*
 * Registers the byte buffer value class and allocates its block, reporting an error when the
 * allocation gives null.
 */
#include "framework/values/TypeBytebuf.h"

#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_CLASS(CTypeBytebuf)

CID CTypeBytebuf::GetHWType() const { return HW_TYPE_BYTEBUF; }

uint8_t* CTypeBytebuf::CreateHwBufBySize(uint64_t size) {
  uint8_t* block = m_Bytes.Allocate(size);
  if (!block) QV_GENERAL_ERROR("CTypeBytebuf::CreateHwBufBySize");
  return block;
}
