/*
 * Stores a text as UTF-8 and derives a UTF-16LE copy of it, which serves as the byte view. SetText
 * and SetHwBuf clear m_bUtf16Current when they change the text, and Utf16() rebuilds the copy at
 * the next request from GetHwBuf or CopyToBuffer. Code that changes m_StrText must clear the flag
 * too, or the view keeps showing the old text.
 */
#include "framework/values/DaString.h"

#include <bit>
#include <cstring>
#include <new>

#include "framework/core/Keys.h"
#include "framework/core/Serialization.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/ByteBlock.h"
#include "framework/values/KeyConversions.h"
#include "platform/Text.h"

static_assert(std::endian::native == std::endian::little, "the byte view is UTF-16LE");

QV_REGISTER_CLASS(CDaString)
QV_REGISTER_METHOD(CDaString, ToString)

CID CDaString::GetHWType() const { return HW_TYPE_STRING; }

void CDaString::SetText(std::string_view text) {
  m_StrText.assign(text);
  m_bUtf16Current = false;
}

const std::u16string& CDaString::Utf16() {
  if (!m_bUtf16Current) {
    m_Utf16 = qv::Utf8ToUtf16(m_StrText);
    m_bUtf16Current = true;
  }
  return m_Utf16;
}

void CDaString::ClearHwBuf() { SetText({}); }

int CDaString::Serialize(CObjectVisitor& visitor) { return visitor.SetText(m_StrText); }

int CDaString::Deserialize(CReadingContext& context) {
  std::string text;
  // Without text in the context the object keeps what it holds, and the answer is still 1.
  if (context.GetText(text)) SetText(text);
  return 1;
}

uint64_t CDaString::GetHwBufSize() const { return 2 * qv::Utf16Length(m_StrText); }

// The pointer leads into m_Utf16, so it is valid only until the text changes and the view is
// rebuilt.
void CDaString::GetHwBuf(const void*& data, uint64_t& size) {
  const std::u16string& units = Utf16();
  data = units.c_str();
  size = 2 * units.size();
}

void CDaString::SetHwBuf(const void* data, uint64_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::u16string units;
  // An odd last byte is ignored: with size 5, units are read at offsets 0 and 2 only.
  for (uint64_t i = 0; i + 1 < size; i += 2) {
    char16_t unit;
    // `data` need not be aligned for char16_t, so the unit is copied rather than read through a
    // cast pointer.
    std::memcpy(&unit, bytes + i, sizeof unit);
    if (unit == 0) break;
    units += unit;
  }
  if (units.empty()) return;
  m_StrText += qv::Utf16ToUtf8(units);
  m_bUtf16Current = false;
}

int CDaString::CopyToBuffer(void* target, uint64_t capacity) {
  if (capacity % 2 != 0) {
    QV_GENERAL_ERROR("CDaString::CopyToBuffer");
    return 0;
  }
  const std::u16string& units = Utf16();
  // The 2 extra bytes are the zero unit behind c_str(): "ab" offers 6 bytes.
  return qv::CopyBytesOut(units.c_str(), 2 * units.size() + 2, target, capacity,
                          "CDaString::CopyToBuffer");
}

CID CDaString::ToCID() const {
  const size_t length = qv::Utf16Length(m_StrText);
  if (length < 32 || length > 64) return NullCID;
  std::string digits = qv::AsciiLower(m_StrText);
  // The search goes on at the cut, so an "0x" formed by the erasure itself stays: "00xx" becomes
  // "0x", whose "x" then fails the digit test.
  for (size_t at = digits.find("0x"); at != std::string::npos; at = digits.find("0x", at))
    digits.erase(at, 2);
  std::erase_if(digits, [](char c) {
    return std::string_view("{}, -()[]").find(c) != std::string_view::npos;
  });
  if (digits.size() != 32) return NullCID;
  for (char c : digits)
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return NullCID;
  const std::string_view view(digits);
  return CID::FromWords(qv::ReadLeadingHex(view.substr(0, 16)),
                        qv::ReadLeadingHex(view.substr(16)));
}

void CDaString::MToString(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue::Duplicate(CSPtr(this)));
}

CDaString* NewDaString(CSPtr& target) {
  auto* string = new (std::nothrow) CDaString();
  target.Assign(string);
  if (string) string->PostConstruct();
  return string;
}

CTTPtr<CDaString> NewDaStringFromText(std::string_view text) {
  CTTPtr<CDaString> result;
  if (CDaString* string = NewDaString(result)) string->SetText(text);
  return result;
}
