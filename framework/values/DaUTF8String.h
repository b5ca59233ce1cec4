// CDaUTF8String: a typed value holding UTF-8 bytes. Converted texts keep
// their terminating zero byte in the value.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/FuncPtr.h"
#include "framework/values/ByteBlockValue.h"

class CDaUTF8String : public CByteBlockValue<CDaUTF8String> {
  QV_DECLARE_CLASS(CDaUTF8String, CHWTypeStd)

 public:
  CID GetHWType() const override;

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
};

CTTPtr<CDaUTF8String> NewDaUTF8String(std::string_view text);
