// CDaString: the string object of the framework. Its text is UTF-8; its byte
// view is the text in UTF-16LE without terminator (what digests and sizes of
// "2 x characters" see), made on demand and dropped when the text changes.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/FuncPtr.h"
#include "framework/values/HWTypeStd.h"

class CDaString : public CHWTypeStd {
  QV_DECLARE_CLASS(CDaString, CHWTypeStd)

 public:
  CID GetHWType() const override;

  const std::string& Text() const { return m_StrText; }
  // Replaces the text. The system code page is UTF-8, so 8-bit texts are
  // taken as they are.
  void SetText(std::string_view text);

  void ClearHwBuf() override;
  uint64_t GetHwBufSize() const override;
  void GetHwBuf(const void*& data, uint64_t& size) override;
  // Appends the zero-terminated UTF-16LE text at `data`, reading no further
  // than `size` bytes.
  void SetHwBuf(const void* data, uint64_t size) override;
  // Copies min(capacity, 2 x characters + 2) bytes: the terminating zero unit
  // when it fits. A null target, an odd capacity or one above 2147483647 is
  // reported and answers 0.
  int CopyToBuffer(void* target, uint64_t capacity) override;

  // The 16-byte identifier the text writes: 32 to 64 characters that, without
  // every "0x" and every character of "{}, -()[]", leave exactly 32
  // hexadecimal digits. Anything else gives the null key.
  CID ToCID() const;

  // Stored documents keep the text as the character data of the object's element.
  int Serialize(CObjectVisitor& visitor) override;
  int Deserialize(CReadingContext& context) override;

  // -> "PR_Def": a copy of this string.
  void MToString(DaValueList& in, DaValueList& out);

 private:
  const std::u16string& Utf16();

  std::string m_StrText;
  std::u16string m_Utf16;
  bool m_bUtf16Current = true;
};

// Replaces the target by a new, empty, post-constructed string and answers
// it; null, with the target empty, when memory runs out.
CDaString* NewDaString(CSPtr& target);
CTTPtr<CDaString> NewDaStringFromText(std::string_view text);
// The system code page is UTF-8: the same as NewDaStringFromText.
inline CTTPtr<CDaString> NewDaStringFromAnsi(std::string_view text) {
  return NewDaStringFromText(text);
}
