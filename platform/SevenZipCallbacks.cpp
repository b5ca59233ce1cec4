#include "platform/SevenZipCallbacks.h"

#include <limits>

#include "platform/SevenZip.h"
#include "platform/SevenZipStreams.h"

namespace qv::sevenzip {

HRESULT CLocalArchiveSyncBufferUpdateCallback::GetUpdateItemInfo(uint32_t index, int32_t* newData,
                                                                 int32_t* newProperties,
                                                                 uint32_t* indexInArchive) {
  if (index != 0) return E_FAIL;
  if (newData) *newData = 1;
  if (newProperties) *newProperties = 1;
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
      if (!value->bstrVal) return E_OUTOFMEMORY;
      value->vt = VT_BSTR;
      break;
    case kpidIsDir:
      value->vt = VT_BOOL;
      value->boolVal = VARIANT_FALSE;
      break;
    case kpidSize:
      value->vt = VT_UI8;
      value->uhVal = source_.size();
      break;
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
  if (!passwordIsDefined || !password) return E_POINTER;
  *passwordIsDefined = password_.empty() ? 0 : 1;
  *password = nullptr;
  if (password_.empty()) return S_OK;
  *password = library_.AllocString(password_);
  return *password ? S_OK : E_OUTOFMEMORY;
}

HRESULT CLocalArchiveSyncBufferExtractCallback::GetStream(uint32_t index,
                                                          ISequentialOutStream** stream,
                                                          int32_t mode) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (mode != kExtractModeExtract) return S_OK;
  return Guarded([&] {
    *stream = MakeComObject<CLocalArchiveSyncBufferOutputStream>(target_).Detach();
    return S_OK;
  });
}

HRESULT CLocalArchiveSyncBufferExtractCallback::SetOperationResult(int32_t result) {
  if (result == kOperationOk) {
    extracted_ = true;
    return S_OK;
  }
  const bool probablyPassword = result == kOperationDataError || result == kOperationCrcError ||
                                result == kOperationWrongPassword;
  return probablyPassword && !password_.empty() ? kZipWrongPassword : E_FAIL;
}

HRESULT CLocalArchiveSyncBufferExtractCallback::CryptoGetTextPassword(BSTR* password) {
  if (!password) return E_POINTER;
  *password = nullptr;
  if (password_.empty()) {
    passwordMissing_ = true;
    return E_ABORT;
  }
  *password = library_.AllocString(password_);
  return *password ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qv::sevenzip
