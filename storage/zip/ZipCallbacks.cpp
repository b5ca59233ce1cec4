/*
 * Runs the 7-Zip library in both directions through objects it calls back into. To write,
 * WriteArchiveFile opens the new file and passes UpdateItems a CLocalArchiveUpdateCallback, which
 * the library asks by position for a record's change, properties and source stream. To extract,
 * ExtractEntryToFile requests one index; its callback opens the target in GetStream and finishes
 * it in SetOperationResult. The flags kept along the way then decide the answer and whether the
 * target is deleted. Both functions turn a positive code from the library, such as S_FALSE, into
 * E_FAIL.
 */
#include "storage/zip/ZipCallbacks.h"

#include <unistd.h>

#include "platform/SevenZipAttributes.h"
#include "platform/SevenZipCallbacks.h"

namespace qv {
namespace {

using sevenzip::BSTR;
using sevenzip::CLocalArchiveFileInputStream;
using sevenzip::CLocalArchiveFileOutputStream;
using sevenzip::ComObject;
using sevenzip::ComPtr;
using sevenzip::ExtractOperationResult;
using sevenzip::Guarded;
using sevenzip::IArchiveExtractCallback;
using sevenzip::ICryptoGetTextPassword;
using sevenzip::ISequentialInStream;
using sevenzip::ISequentialOutStream;
using sevenzip::MakeComObject;
using sevenzip::PasswordText;
using sevenzip::PasswordText2;
using sevenzip::PROPID;
using sevenzip::PROPVARIANT;
using sevenzip::ScopedPropVariant;
using sevenzip::ZipLibrary;
using namespace sevenzip::properties;

// Writes the one extracted entry to a local file.
class CLocalArchiveExtractCallback final
    : public ComObject<IArchiveExtractCallback, ICryptoGetTextPassword> {
 public:
  CLocalArchiveExtractCallback(const ZipLibrary& library, const ZipArchiveHandler& handler,
                               const std::string& targetPath, const std::string& password)
      : library_(library), handler_(handler), targetPath_(targetPath), password_(password) {}

  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t*) override { return S_OK; }
  QV_CALLS_7ZIP HRESULT GetStream(uint32_t index, ISequentialOutStream** stream,
                                  int32_t mode) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    // In the test and skip modes the library accepts a null stream and writes nothing; extracted_
    // then stays false.
    if (mode != kExtractModeExtract) return S_OK;
    ScopedPropVariant folder(library_);
    // A folder has no bytes for the target file. Only a definite true refuses the entry: a failed
    // query or an empty variant lets it pass as a file.
    if (handler_->GetProperty(index, kpidIsDir, &folder.value) == S_OK &&
        folder.value.vt == VT_BOOL && folder.value.boolVal != VARIANT_FALSE) {
      return E_FAIL;
    }
    return Guarded([&]() QV_CALLS_7ZIP {
      auto file = MakeComObject<CLocalArchiveFileOutputStream>();
      const HRESULT opened = file->Open(targetPath_);
      if (opened != S_OK) return opened;
      // Set only after a successful Open, so ExtractEntryToFile does not unlink a path this
      // callback failed to open.
      created_ = true;
      // Two references are needed: the added one belongs to the library, which releases it through
      // *stream, and the original moves into file_ so that SetOperationResult can still call
      // Finish. The pointer is handed out before the move empties `file`.
      file->AddRef();
      *stream = file.get();
      file_ = std::move(file);
      return S_OK;
    });
  }
  HRESULT PrepareOperation(int32_t mode) override { return S_OK; }
  HRESULT SetOperationResult(int32_t result) override {
    const HRESULT code = ExtractOperationResult(result, !password_.empty());
    if (code != S_OK || !file_) return code;
    const HRESULT finished = file_->Finish();
    extracted_ = finished == S_OK;
    return finished;
  }
  HRESULT CryptoGetTextPassword(BSTR* password) override {
    return PasswordText(library_, password_, password);
  }

  bool Created() const { return created_; }
  bool Extracted() const { return extracted_; }

 private:
  const ZipLibrary& library_;
  const ZipArchiveHandler& handler_;
  std::string targetPath_;
  std::string password_;
  ComPtr<CLocalArchiveFileOutputStream> file_;
  bool created_ = false;
  bool extracted_ = false;
};

}  // namespace

HRESULT CLocalArchiveUpdateCallback::SetTotal(uint64_t total) {
  completed_ = 0;
  total_ = total;
  return S_OK;
}

HRESULT CLocalArchiveUpdateCallback::SetCompleted(const uint64_t* completed) {
  if (completed) completed_ = *completed;
  // Only the answer 1 cancels; E_ABORT then ends the update. A null `completed` still reports,
  // with the last known count, so cancelling stays possible.
  if (progress_ && progress_(total_, completed_, userData_) == 1) return sevenzip::E_ABORT;
  return S_OK;
}

// `index` counts positions in items_, while the answer in indexInArchive refers to the opened
// archive. With items_ holding archive entries 4 and 7, index 1 answers 7.
HRESULT CLocalArchiveUpdateCallback::GetUpdateItemInfo(uint32_t index, int32_t* newData,
                                                       int32_t* newProperties,
                                                       uint32_t* indexInArchive) {
  if (index >= items_.size()) return E_INVALIDARG;
  const CArchiveItem& item = *items_[index];
  const CArchiveItem::Change change = item.GetChange();
  // A moved record keeps its stored bytes: 0 here makes the library copy the packed data instead
  // of asking GetStream for a source.
  if (newData) {
    *newData = change != CArchiveItem::Change::kNone && change != CArchiveItem::Change::kMoved;
  }
  if (newProperties) *newProperties = item.HasChange();
  if (indexInArchive) *indexInArchive = static_cast<uint32_t>(item.ArchiveIndex());
  return S_OK;
}

HRESULT CLocalArchiveUpdateCallback::GetProperty(uint32_t index, PROPID id, PROPVARIANT* value) {
  if (index >= items_.size()) return E_INVALIDARG;
  if (!value) return E_POINTER;
  *value = PROPVARIANT{};
  const CArchiveItem& item = *items_[index];
  const ArchiveItemValues& values = item.ValuesToWrite();
  switch (id) {
    case kpidPath:
      // The string comes from library_ because the library frees it. The type is set only after
      // the allocation succeeded, so running out of memory leaves an empty variant.
      value->bstrVal = library_.AllocString(item.Path());
      if (!value->bstrVal) return E_OUTOFMEMORY;
      value->vt = VT_BSTR;
      break;
    case kpidIsDir:
      value->vt = VT_BOOL;
      value->boolVal = item.IsFolder() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case kpidSize:
      value->vt = VT_UI8;
      value->uhVal = values.size;
      break;
    case kpidAttrib:
      value->vt = VT_UI4;
      value->ulVal = sevenzip::ZipAttributesOf(values.attributes);
      break;
    case kpidMTime:
      value->vt = VT_FILETIME;
      // FILETIME holds the 64-bit time as low and high halves: 0x01DA000000000005 gives 5 and
      // 0x01DA0000.
      value->filetime = {static_cast<uint32_t>(values.modificationTime),
                         static_cast<uint32_t>(values.modificationTime >> 32)};
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT CLocalArchiveUpdateCallback::GetStream(uint32_t index, ISequentialInStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (index >= items_.size()) return E_INVALIDARG;
  const CArchiveItem& item = *items_[index];
  if (item.IsFolder() || !item.Content()) return E_FAIL;
  return Guarded([&]() QV_CALLS_7ZIP {
    // The source is opened only when the library reaches the item; Detach then passes the sole
    // reference to the library.
    auto file = MakeComObject<CLocalArchiveFileInputStream>();
    const HRESULT opened = file->Open(item.Content()->sourcePath);
    if (opened != S_OK) return opened;
    *stream = file.Detach();
    return S_OK;
  });
}

HRESULT CLocalArchiveUpdateCallback::SetOperationResult(int32_t) {
  completed_ = total_;
  return S_OK;
}

HRESULT CLocalArchiveUpdateCallback::CryptoGetTextPassword2(int32_t* passwordIsDefined,
                                                            BSTR* password) {
  return PasswordText2(library_, password_, passwordIsDefined, password);
}

QV_CALLS_7ZIP HRESULT WriteArchiveFile(const ZipLibrary& library, const ZipArchiveHandler& handler,
                                       const std::string& archivePath,
                                       std::vector<const CArchiveItem*> items,
                                       const std::string& password,
                                       ArchiveProgressFunction progress, void* userData) {
  return Guarded([&]() QV_CALLS_7ZIP {
    sevenzip::ComPtr<sevenzip::IOutArchive> writer;
    HRESULT code = handler.QueryInterface(writer);
    if (code != S_OK) return code < 0 ? code : E_FAIL;
    auto stream = MakeComObject<CLocalArchiveFileOutputStream>();
    code = stream->Open(archivePath);
    if (code != S_OK) return code;
    // Read before `items` is moved into the callback; afterwards its size would no longer be the
    // item count.
    const auto count = static_cast<uint32_t>(items.size());
    auto callback = MakeComObject<CLocalArchiveUpdateCallback>(library, std::move(items), password,
                                                               progress, userData);
    code = writer->UpdateItems(stream.get(), count, callback.get());
    if (code != S_OK) return code < 0 ? code : E_FAIL;
    return stream->Finish();
  });
}

QV_CALLS_7ZIP HRESULT ExtractEntryToFile(const ZipLibrary& library,
                                         const ZipArchiveHandler& handler, uint32_t index,
                                         const std::string& password,
                                         const std::string& targetPath) {
  return Guarded([&]() QV_CALLS_7ZIP {
    auto callback =
        MakeComObject<CLocalArchiveExtractCallback>(library, handler, targetPath, password);
    HRESULT code = handler->Extract(&index, 1, 0, callback.get());
    // Extract can answer S_OK without the entry written, as when GetStream gave no stream; only
    // extracted_ proves a finished target.
    if (code == S_OK && !callback->Extracted()) code = E_FAIL;
    // Bytes may already be in the target when the checksum or password check fails.
    if (code != S_OK && callback->Created()) unlink(targetPath.c_str());
    return code < 0 ? code : (code == S_OK ? S_OK : E_FAIL);
  });
}

}  // namespace qv
