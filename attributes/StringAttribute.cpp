// String values: UTF-8 text whose byte view, as a string and as a blob, is
// its UTF-16 units (little-endian, no terminator).
#include <string>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeValue.h"
#include "attributes/BlobRules.h"
#include "framework/values/KeyConversions.h"
#include "platform/ComPtr.h"
#include "platform/Text.h"

namespace qv {
namespace {

// True for an empty text as well, so GetAsID checks the length first.
bool IsHexDigits(std::string_view text) {
  for (char c : text)
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

// The UTF-8 text is the value proper and m_Units a copy derived from it on demand. Each change
// goes through Store, which marks that copy stale; a method that wrote m_StrText directly would
// leave the blob view showing the old text.
class CStringAttribute final
    : public CAttributeValue<CStringAttribute, ISyncStringAttribute, ISyncBlobAttribute> {
 public:
  explicit CStringAttribute(const CID& id) : CAttributeValue(id) {}

  HRESULT Clear() override { return Store(std::string()); }
  HRESULT GetByteLength(uint64_t* byteLength) override {
    if (!byteLength) return E_POINTER;
    *byteLength = ByteLength();
    return S_OK;
  }
  HRESULT GetBuffer(const char** text, uint64_t* byteLength) override {
    if (!text || !byteLength) return E_POINTER;
    *text = m_StrText.c_str();
    *byteLength = ByteLength();
    return S_OK;
  }
  HRESULT SetBuffer(const char* text, uint64_t byteLength) override {
    return text && byteLength != 0 ? SetText(text) : E_FAIL;
  }
  HRESULT GetAsID(CID* id) override {
    if (!id) return E_POINTER;
    if (m_StrText.size() != 32 || !IsHexDigits(m_StrText)) return E_FAIL;
    const CID read = HexStrToID(m_StrText, true);
    // `*id` is written only after every check has passed, so a failure leaves the caller's key
    // alone.
    if (read.IsNull()) return E_FAIL;
    *id = read;
    return S_OK;
  }
  HRESULT SetFromID(const CID& id) override { return SetText(IDToHexText(id).c_str()); }
  HRESULT GetText(const char** text) override {
    if (!text) return E_POINTER;
    *text = m_StrText.c_str();
    return S_OK;
  }
  HRESULT SetText(const char* text) override { return Store(text ? text : ""); }

  HRESULT AssignFrom(ISyncAttribute* other) override {
    const char* text = nullptr;
    const HRESULT read = Read(other, text);
    return Succeeded(read) ? SetText(text) : read;
  }
  HRESULT Compare(ISyncAttribute* other, int32_t* result) override {
    if (!result) return E_POINTER;
    const char* text = nullptr;
    // UTF-16 order differs from UTF-8 byte order above the surrogates: U+10000 starts with the
    // unit 0xD800 and so sorts before U+FFFD, though its UTF-8 bytes sort after.
    const HRESULT read = Read(other, text);
    if (Failed(read)) return read;
    *result = CompareUtf16Order(m_StrText, text);
    return S_OK;
  }

  // The blob view.
  HRESULT GetLength(uint64_t* length) override { return GetByteLength(length); }
  HRESULT Get(const uint8_t** bytes, uint64_t* length) override {
    if (!bytes || !length) return E_POINTER;
    try {
      if (!m_bUnitsCurrent) m_Units = Utf8ToUtf16(m_StrText);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    // Set only once the conversion has succeeded, so after a failed allocation the next call
    // converts again.
    m_bUnitsCurrent = true;
    *bytes = m_Units.empty() ? nullptr : reinterpret_cast<const uint8_t*>(m_Units.data());
    *length = 2 * m_Units.size();
    return S_OK;
  }
  // UTF-16LE units up to the first zero one.
  HRESULT Set(const uint8_t* bytes, uint64_t length) override {
    const HRESULT checked = CheckBlobBytes(bytes, length);
    // Input that yields no bytes to store empties the text even when the check failed; only the
    // returned code tells the two cases apart.
    if (checked != S_OK) {
      Clear();
      return Succeeded(checked) ? S_OK : checked;
    }
    try {
      std::u16string units = Utf16FromLittleEndian(
          {reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)});
      // GetText hands out a zero-terminated string, so nothing behind a zero unit could be read
      // there. The bytes 61 00 00 00 62 00 become the text "a".
      units.resize(units.find(u'\0') == std::u16string::npos ? units.size() : units.find(u'\0'));
      // The conversion is finished before Store replaces anything, so running out of memory keeps
      // the old text.
      return Store(Utf16ToUtf8(units));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  // Counted from the text without making m_Units: "€" takes three bytes in UTF-8 but one UTF-16
  // unit, so its length is 2.
  uint64_t ByteLength() const { return 2 * Utf16Length(m_StrText); }

  HRESULT Store(std::string text) {
    m_StrText = std::move(text);
    // The old units stay in memory until the next Get replaces them.
    m_bUnitsCurrent = false;
    return S_OK;
  }
  HRESULT Store(const char* text) {
    try {
      // The copy is complete before the held text is replaced, so `text` may point into m_StrText
      // itself, as when a value is assigned from itself.
      return Store(std::string(text));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // The other's text as a string, valid while the other lives unchanged.
  static HRESULT Read(ISyncAttribute* other, const char*& text) {
    const ComPtr<ISyncStringAttribute> string = QueryAs<ISyncStringAttribute>(other);
    // E_NOINTERFACE means the other is no string value; a string that fails to give its text
    // yields E_FAIL.
    if (!string) return E_NOINTERFACE;
    return Succeeded(string->GetText(&text)) && text ? S_OK : E_FAIL;
  }

  std::string m_StrText;
  std::u16string m_Units;  // the blob view, made when asked for
  bool m_bUnitsCurrent = false;
};

}  // namespace

HRESULT CreateStringAttribute(ISyncStringAttribute** value, const CID& id) {
  return CStringAttribute::Create(value, id);
}

}  // namespace qv
