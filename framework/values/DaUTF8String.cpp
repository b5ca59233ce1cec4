/*
 * Keeps a text as UTF-8 bytes with their terminating zero. Text enters through
 * ConvertFromUnicodeString, which the factory and Deserialize both use, and leaves through
 * GetText, on which Serialize and MToString rely.
 */
#include "framework/values/DaUTF8String.h"

#include <new>

#include "framework/core/Keys.h"
#include "framework/core/Serialization.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/Encoding.h"
#include "framework/values/StringConversions.h"

QV_REGISTER_CLASS(CDaUTF8String)
QV_REGISTER_METHOD(CDaUTF8String, ToString)

CID CDaUTF8String::GetHWType() const { return HW_TYPE_UTF8_STRING; }

int CDaUTF8String::ConvertFromUnicodeString(std::string_view text) {
  ClearHwBuf();
  if (text.empty()) return 1;
  std::string utf8;
  // The count includes the terminator that c_str() supplies: "abc" stores 4 bytes. A text
  // beginning with a zero byte is not empty, and stores the terminator alone.
  const size_t count = CStringToUtf8(text, utf8);
  SetHwBuf(utf8.c_str(), count);
  return 1;
}

std::string CDaUTF8String::GetText() const {
  std::string text;
  if (m_Bytes.Size() != 0)
    Utf8ToCString(std::string_view(reinterpret_cast<const char*>(m_Bytes.Data()), m_Bytes.Size()),
                  text);
  // The terminator counted in m_Bytes.Size() does not reach the text, because the conversion cuts
  // at the first zero byte.
  return text;
}

int CDaUTF8String::Serialize(CObjectVisitor& visitor) { return visitor.SetText(GetText()); }

int CDaUTF8String::Deserialize(CReadingContext& context) {
  std::string text;
  if (context.GetText(text)) ConvertFromUnicodeString(text);
  return 1;
}

void CDaUTF8String::MToString(DaValueList&, DaValueList& out) {
  out.SetDef(CStringToStdString(GetText()));
}

CTTPtr<CDaUTF8String> NewDaUTF8String(std::string_view text) {
  CTTPtr<CDaUTF8String> result(new (std::nothrow) CDaUTF8String());
  if (CDaUTF8String* string = result.Peek()) {
    string->PostConstruct();
    string->ConvertFromUnicodeString(text);
  }
  return result;
}
