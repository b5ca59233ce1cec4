/*
 * Stores raw bytes in one block, which callers append to, or replace with a fresh one to fill in
 * place. Failures are reported as general errors. UnregisterObjectID empties the block, and the
 * destructor checks that this has happened.
 */
#include "framework/TypeBytebuf.h"

#include "framework/Assert.h"
#include "framework/GeneralError.h"
#include "framework/Keys.h"

QV_REGISTER_CLASS(CTypeBytebuf)

CTypeBytebuf::~CTypeBytebuf() { QV_CHECK(m_Bytes.Data() == nullptr); }

CID CTypeBytebuf::GetHWType() const { return HW_TYPE_BYTEBUF; }

void CTypeBytebuf::UnregisterObjectID() {
  ClearHwBuf();
  CHWTypeStd::UnregisterObjectID();
}

void CTypeBytebuf::ClearHwBuf() { m_Bytes.Clear(); }

uint64_t CTypeBytebuf::GetHwBufSize() const { return m_Bytes.Size(); }

void CTypeBytebuf::GetHwBuf(const void*& data, uint64_t& size) {
  data = m_Bytes.ViewData();
  size = m_Bytes.Size();
}

void CTypeBytebuf::SetHwBuf(const void* data, uint64_t size) {
  // The method returns nothing, so the general error is the caller's only sign that the append
  // failed.
  if (!m_Bytes.Append(data, size)) QV_GENERAL_ERROR("CTypeBytebuf::SetHwBuf");
}

int CTypeBytebuf::CopyToBuffer(void* target, uint64_t capacity) {
  return qv::CopyBytesOut(m_Bytes.Data(), m_Bytes.Size(), target, capacity, "CTypeBytebuf::CopyToBuffer");
}

uint8_t* CTypeBytebuf::CreateHwBufBySize(uint64_t size) {
  uint8_t* block = m_Bytes.Allocate(size);
  // The null is still returned after the report, so callers must test it before writing.
  if (!block) QV_GENERAL_ERROR("CTypeBytebuf::CreateHwBufBySize");
  return block;
}
