// CDaUTF8String: a typed value holding UTF-8 bytes. Converted texts keep
// their terminating zero byte in the value.
#pragma once

#include <string>
#include <string_view>

#include "framework/ByteBlock.h"
#include "framework/FuncPtr.h"
#include "framework/HWTypeStd.h"

class CDaUTF8String : public CHWTypeStd {
  QV_DECLARE_CLASS(CDaUTF8String, CHWTypeStd)

 public:
  ~CDaUTF8String() override;

  CID GetHWType() const override;
  void UnregisterObjectID() override;

  void ClearHwBuf() override;
  uint64_t GetHwBufSize() const override;
  void GetHwBuf(const void*& data, uint64_t& size) override;
  // Appends the bytes.
  void SetHwBuf(const void* data, uint64_t size) override;
  int CopyToBuffer(void* target, uint64_t capacity) override;

  // Replaces the value by the normalised UTF-8 form of the text with its
  // terminating zero; an empty text leaves the value empty. Answers 1.
  int ConvertFromUnicodeString(std::string_view text);
  // The text the bytes decode to; empty when there are none.
  std::string GetText() const;

  // Stored documents keep the text as the character data of the object's element.
  int Serialize(CObjectVisitor& visitor) override;
  int Deserialize(CReadingContext& context) override;

  // -> "PR_Def": a new string object holding the decoded text.
  void MToString(DaValueList& in, DaValueList& out);

 private:
  qv::ByteBlock m_Bytes;
};

CTTPtr<CDaUTF8String> NewDaUTF8String(std::string_view text);
