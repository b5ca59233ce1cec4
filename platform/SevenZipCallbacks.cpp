/*
 * Answers the library's calls while it packs or unpacks the single entry of a sync buffer. For
 * packing, the update callback describes item 0 and gives a stream over the source blocks; for
 * unpacking, the extract callback gives a stream into the target and then takes the result. Both
 * answer password questions through the shared helpers. The flags kept by the extract callback
 * tell its owner how the extraction ended.
 */
#include "platform/SevenZipCallbacks.h"

#include <limits>

#include "platform/SevenZip.h"
#include "platform/SevenZipStreams.h"

namespace qv::sevenzip {

HRESULT ExtractOperationResult(int32_t result, bool passwordGiven) {
  if (result == kOperationOk) return S_OK;
  // The zip cipher checks a password against one byte: a wrong one that passes
  // deciphers to noise, which the decoder may read as a method it lacks.
  const bool probablyPassword = result == kOperationDataError || result == kOperationCrcError ||
                                result == kOperationWrongPassword ||
                                result == kOperationUnsupportedMethod;
  // Result 3 (CRC) gives kZipWrongPassword under a password and E_FAIL without one, as then no
  // password can be to blame.
  return probablyPassword && passwordGiven ? kZipWrongPassword : E_FAIL;
}

HRESULT PasswordText(const ZipLibrary& library, const std::string& password, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (password.empty()) return E_ABORT;
  *text = library.AllocString(password);
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT PasswordText2(const ZipLibrary& library, const std::string& password, int32_t* defined,
                      BSTR* text) {
  if (!defined || !text) return E_POINTER;
  *defined = password.empty() ? 0 : 1;
  *text = nullptr;
  // An empty password must not reach PasswordText, whose E_ABORT would stop the packing instead of
  // leaving the entry unencrypted.
  return password.empty() ? S_OK : PasswordText(library, password, text);
}

CLocalArchiveSyncBufferUpdateCallback::CLocalArchiveSyncBufferUpdateCallback(
    const ZipLibrary& library, ZipBlocks source, const std::string& password)
    : library_(library), source_(source), password_(password) {
  // The library asks for one size, so blocks of 10 and 20 bytes are announced as 30.
  for (const std::span<const uint8_t> block : source) size_ += block.size();
}

HRESULT CLocalArchiveSyncBufferUpdateCallback::GetUpdateItemInfo(uint32_t index, int32_t* newData,
                                                                 int32_t* newProperties,
                                                                 uint32_t* indexInArchive) {
  if (index != 0) return E_FAIL;
  if (newData) *newData = 1;
  if (newProperties) *newProperties = 1;
  // The highest index stands for no entry in an existing archive, so data and properties both come
  // from this callback.
  if (indexInArchive) *indexInArchive = std::numeric_limits<uint32_t>::max();
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferUpdateCallback::GetProperty(uint32_t index, PROPID id,
                                                           PROPVARIANT* value) {
  if (index != 0) return E_FAIL;
  if (!value) return E_POINTER;
  *value = PROPVARIANT{};
  switch (id) {
    case kpidPath:
      value->bstrVal = library_.AllocString(kSyncBufferEntryName);
      // vt is set after the allocation, so a failure leaves the value VT_EMPTY with no text to
      // free.
      if (!value->bstrVal) return E_OUTOFMEMORY;
      value->vt = VT_BSTR;
      break;
    case kpidIsDir:
      value->vt = VT_BOOL;
      value->boolVal = VARIANT_FALSE;
      break;
    case kpidSize:
      value->vt = VT_UI8;
      value->uhVal = size_;
      break;
    // Other properties stay VT_EMPTY, which means not given and is no error.
    default:
      break;
  }
  return S_OK;
}

HRESULT CLocalArchiveSyncBufferUpdateCallback::GetStream(uint32_t index,
                                                         ISequentialInStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (index != 0) return E_FAIL;
  return Guarded([&] {
    *stream = MakeComObject<CLocalArchiveSyncBufferInputStream>(source_).Detach();
    return S_OK;
  });
}

HRESULT CLocalArchiveSyncBufferUpdateCallback::CryptoGetTextPassword2(int32_t* passwordIsDefined,
                                                                      BSTR* password) {
  return PasswordText2(library_, password_, passwordIsDefined, password);
}

HRESULT CLocalArchiveSyncBufferExtractCallback::GetStream(uint32_t index,
                                                          ISequentialOutStream** stream,
                                                          int32_t mode) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  // Testing and skipping need no target, so the stream stays null and the call still succeeds.
  if (mode != kExtractModeExtract) return S_OK;
  return Guarded([&] {
    *stream = MakeComObject<CLocalArchiveSyncBufferOutputStream>(target_).Detach();
    return S_OK;
  });
}

HRESULT CLocalArchiveSyncBufferExtractCallback::SetOperationResult(int32_t result) {
  extracted_ = result == kOperationOk;
  return ExtractOperationResult(result, !password_.empty());
}

HRESULT CLocalArchiveSyncBufferExtractCallback::CryptoGetTextPassword(BSTR* password) {
  // E_ABORT alone does not tell a missing password from other stops, so the reason is kept here.
  passwordMissing_ = password_.empty();
  return PasswordText(library_, password_, password);
}

}  // namespace qv::sevenzip
