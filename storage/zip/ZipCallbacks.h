// The callbacks through which the 7-Zip library takes entries from the entry
// records and hands stored entries back into local files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SevenZipFileStreams.h"
#include "platform/SevenZipLibrary.h"
#include "storage/zip/ArchiveObject.h"

namespace qv {

// Supplies the records, in the given order, as the items of a new archive:
// unchanged and moved ones are taken over from the opened archive by index,
// the others read from their staged source files. The records must outlive
// the callback.
class CLocalArchiveUpdateCallback final
    : public sevenzip::ComObject<sevenzip::IArchiveUpdateCallback,
                                 sevenzip::ICryptoGetTextPassword2> {
 public:
  CLocalArchiveUpdateCallback(const sevenzip::ZipLibrary& library,
                              std::vector<const CArchiveItem*> items, const std::string& password,
                              ArchiveProgressFunction progress, void* userData)
      : library_(library),
        items_(std::move(items)),
        password_(password),
        progress_(progress),
        userData_(userData) {}

  HRESULT SetTotal(uint64_t total) override;
  HRESULT SetCompleted(const uint64_t* completed) override;
  HRESULT GetUpdateItemInfo(uint32_t index, int32_t* newData, int32_t* newProperties,
                            uint32_t* indexInArchive) override;
  HRESULT GetProperty(uint32_t index, sevenzip::PROPID id, sevenzip::PROPVARIANT* value) override;
  HRESULT GetStream(uint32_t index, sevenzip::ISequentialInStream** stream) override;
  HRESULT SetOperationResult(int32_t result) override;
  HRESULT CryptoGetTextPassword2(int32_t* passwordIsDefined, sevenzip::BSTR* password) override;

 private:
  const sevenzip::ZipLibrary& library_;
  std::vector<const CArchiveItem*> items_;
  std::string password_;
  ArchiveProgressFunction progress_;
  void* userData_;
  uint64_t total_ = 0;
  uint64_t completed_ = 0;
};

// Writes the records as the items of a new archive file at `archivePath`,
// made anew and flushed to the disk.
HRESULT WriteArchiveFile(const sevenzip::ZipLibrary& library, const ZipArchiveHandler& handler,
                         const std::string& archivePath, std::vector<const CArchiveItem*> items,
                         const std::string& password, ArchiveProgressFunction progress,
                         void* userData);

// Extracts item `index` of the handler's open archive to `targetPath`. A
// target left behind by a failed extraction is removed.
HRESULT ExtractEntryToFile(const sevenzip::ZipLibrary& library, const ZipArchiveHandler& handler,
                           uint32_t index, const std::string& password,
                           const std::string& targetPath);

}  // namespace qv
