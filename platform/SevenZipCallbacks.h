// The callbacks through which the 7-Zip library takes the one entry of a
// packed buffer from us and hands it back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/SevenZipLibrary.h"

namespace qv::sevenzip {

// What an extract callback answers for the library's result of one entry:
// a data or CRC error under a password most probably means a wrong password,
// which ZipCrypto cannot tell from damage.
HRESULT ExtractOperationResult(int32_t result, bool passwordGiven);

// The password as a text of the library's allocator, for
// ICryptoGetTextPassword; E_ABORT when there is none to give.
HRESULT PasswordText(const ZipLibrary& library, const std::string& password, BSTR* text);
// The same for ICryptoGetTextPassword2, which is told whether there is one.
HRESULT PasswordText2(const ZipLibrary& library, const std::string& password, int32_t* defined,
                      BSTR* text);

// Supplies item 0: the entry "syncbuffer" with the bytes of the `source`
// blocks, which must outlive the callback. An empty password means no
// encryption.
class CLocalArchiveSyncBufferUpdateCallback final
    : public ComObject<IArchiveUpdateCallback, ICryptoGetTextPassword2> {
 public:
  CLocalArchiveSyncBufferUpdateCallback(const ZipLibrary& library, ZipBlocks source,
                                        const std::string& password);

  HRESULT SetTotal(uint64_t total) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t* completed) override { return S_OK; }
  HRESULT GetUpdateItemInfo(uint32_t index, int32_t* newData, int32_t* newProperties,
                            uint32_t* indexInArchive) override;
  HRESULT GetProperty(uint32_t index, PROPID id, PROPVARIANT* value) override;
  HRESULT GetStream(uint32_t index, ISequentialInStream** stream) override;
  HRESULT SetOperationResult(int32_t result) override { return S_OK; }
  HRESULT CryptoGetTextPassword2(int32_t* passwordIsDefined, BSTR* password) override;

 private:
  const ZipLibrary& library_;
  ZipBlocks source_;
  uint64_t size_ = 0;
  std::string password_;
};

// Receives the extracted entry into `target`, which must outlive the callback.
class CLocalArchiveSyncBufferExtractCallback final
    : public ComObject<IArchiveExtractCallback, ICryptoGetTextPassword> {
 public:
  CLocalArchiveSyncBufferExtractCallback(const ZipLibrary& library, std::vector<uint8_t>& target,
                                         const std::string& password)
      : library_(library), target_(target), password_(password) {}

  HRESULT SetTotal(uint64_t total) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t* completed) override { return S_OK; }
  HRESULT GetStream(uint32_t index, ISequentialOutStream** stream, int32_t mode) override;
  HRESULT PrepareOperation(int32_t mode) override { return S_OK; }
  HRESULT SetOperationResult(int32_t result) override;
  HRESULT CryptoGetTextPassword(BSTR* password) override;

  // Set once the library reported the entry extracted without fault.
  bool Extracted() const { return extracted_; }
  // The archive wanted a password and none was given.
  bool PasswordMissing() const { return passwordMissing_; }

 private:
  const ZipLibrary& library_;
  std::vector<uint8_t>& target_;
  std::string password_;
  bool extracted_ = false;
  bool passwordMissing_ = false;
};

}  // namespace qv::sevenzip
