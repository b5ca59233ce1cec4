// Blob values: an owned block of bytes.
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeValue.h"
#include "attributes/BlobRules.h"
#include "platform/ComPtr.h"

namespace qv {
namespace {

// The bytes change only through Set and Clear; AssignFrom reads the other value and passes its
// bytes to Set. Get lends a pointer into m_Bytes, which holds only until the next change.
class CBlobAttribute final : public CAttributeValue<CBlobAttribute, ISyncBlobAttribute> {
 public:
  explicit CBlobAttribute(const CID& id) : CAttributeValue(id) {}

  HRESULT Clear() override {
    m_Bytes = {};
    return S_OK;
  }
  HRESULT GetLength(uint64_t* length) override {
    if (!length) return E_POINTER;
    *length = m_Bytes.size();
    return S_OK;
  }
  HRESULT Get(const uint8_t** bytes, uint64_t* length) override {
    if (!bytes || !length) return E_POINTER;
    *bytes = m_Bytes.empty() ? nullptr : m_Bytes.data();
    *length = m_Bytes.size();
    return S_OK;
  }
  HRESULT Set(const uint8_t* bytes, uint64_t length) override {
    const HRESULT checked = CheckBlobBytes(bytes, length);
    // Anything but S_OK empties the blob. A success code other than S_OK is reported as S_OK with
    // the blob left empty, while a failure is passed on.
    if (checked != S_OK) {
      Clear();
      return Succeeded(checked) ? S_OK : checked;
    }
    try {
      // Copied before the old block goes: the bytes may be this blob's own.
      std::vector<uint8_t> copy(bytes, bytes + length);
      m_Bytes.swap(copy);
    } catch (const std::bad_alloc&) {
      // Running out of memory also drops the old bytes, so after a failed Set the blob is empty
      // and does not hold outdated content.
      Clear();
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT AssignFrom(ISyncAttribute* other) override {
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    const HRESULT read = Read(other, bytes, length);
    // A value that offers no blob interface gives E_NOINTERFACE and leaves this blob as it was,
    // since Set is not reached. Assigning a blob to itself works because Set copies before it
    // swaps.
    return Succeeded(read) ? Set(bytes, length) : read;
  }
  HRESULT Compare(ISyncAttribute* other, int32_t* result) override {
    if (!result) return E_POINTER;
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    // The result is written only once the other value has been read; on failure the caller's
    // variable is untouched.
    const HRESULT read = Read(other, bytes, length);
    if (Failed(read)) return read;
    *result = CompareBlobBytes(m_Bytes.data(), m_Bytes.size(), bytes, length);
    return S_OK;
  }

 private:
  // The other's bytes as a blob (a string's are its UTF-16 units), valid while
  // the other lives unchanged.
  static HRESULT Read(ISyncAttribute* other, const uint8_t*& bytes, uint64_t& length) {
    const ComPtr<ISyncBlobAttribute> blob = QueryAs<ISyncBlobAttribute>(other);
    return blob ? blob->Get(&bytes, &length) : E_NOINTERFACE;
  }

  std::vector<uint8_t> m_Bytes;
};

}  // namespace

HRESULT CreateBlobAttribute(ISyncBlobAttribute** value, const CID& id) {
  return CBlobAttribute::Create(value, id);
}

}  // namespace qv
