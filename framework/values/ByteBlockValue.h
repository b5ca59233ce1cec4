// The byte view shared by the typed values that keep their bytes in one
// block (byte buffers and UTF-8 strings). The block is freed when the object
// leaves the object-ID registry, before destruction.
#pragma once

#include <string>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/ByteBlock.h"
#include "framework/values/HWTypeStd.h"
#include "platform/Text.h"

template <typename Derived>
class CByteBlockValue : public CHWTypeStd {
 public:
  ~CByteBlockValue() override { QV_CHECK(m_Bytes.Data() == nullptr); }

  void UnregisterObjectID() override {
    ClearHwBuf();
    CHWTypeStd::UnregisterObjectID();
  }

  void ClearHwBuf() override { m_Bytes.Clear(); }
  uint64_t GetHwBufSize() const override { return m_Bytes.Size(); }
  void GetHwBuf(const void*& data, uint64_t& size) override {
    data = m_Bytes.ViewData();
    size = m_Bytes.Size();
  }
  // Appends the bytes.
  void SetHwBuf(const void* data, uint64_t size) override {
    if (!m_Bytes.Append(data, size)) QV_GENERAL_ERROR(Place("SetHwBuf").c_str());
  }
  int CopyToBuffer(void* target, uint64_t capacity) override {
    return qv::CopyBytesOut(m_Bytes.Data(), m_Bytes.Size(), target, capacity,
                            Place("CopyToBuffer").c_str());
  }

 protected:
  static std::string Place(const char* method) {
    return qv::Concatenated(Derived::ClassName(), "::", method);
  }

  qv::ByteBlock m_Bytes;
};
