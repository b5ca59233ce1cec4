/*
 * Packs a buffer into a ZIP archive with a single entry and unpacks it again, through the 7-Zip
 * library's COM-style interfaces. The public functions pass Pack or Unpack to IntoEmptyTarget,
 * which looks after the target and memory failures. Both operations load the library and get a new
 * handler for each call, then connect it to the buffers through stream and callback objects.
 * Library codes become a ZipResult with a readable message on the way out.
 */
#include "platform/SevenZip.h"

#include <algorithm>
#include <new>

#include "platform/Format.h"
#include "platform/SevenZipCallbacks.h"
#include "platform/SevenZipLibrary.h"
#include "platform/SevenZipStreams.h"
#include "platform/Text.h"

namespace qv {
namespace {

using namespace sevenzip;

// A call that answered `code` instead of S_OK; an unexpected success code counts as failure.
ZipResult Failure(HRESULT code, const char* what) {
  // S_FALSE, for example, is 1 and would pass for success, so the result carries E_FAIL while the
  // text still shows 0x00000001.
  return {code < 0 ? code : E_FAIL, Format("%s (0x%08X)", what, static_cast<uint32_t>(code))};
}

// The loaded library and a new handler of its ZIP format.
QV_CALLS_7ZIP ZipResult OpenZipHandler(const ZipLibrary*& library, ComPtr<IInArchive>& handler) {
  const ZipResult result = LoadZipLibrary(library);
  return result.Succeeded() ? library->CreateZipArchiveHandler(handler) : result;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QV_CALLS_7ZIP ZipResult Pack(ZipBlocks source, const std::string& password,
                             std::vector<uint8_t>& target) {
  // The library refuses other characters for ZipCrypto, whose key bytes have no defined encoding.
  if (!IsAscii(password))
    return {kZipInvalidArgument, "The packing password may only hold ASCII characters"};
  const ZipLibrary* library = nullptr;
  ComPtr<IInArchive> handler;
  if (ZipResult result = OpenZipHandler(library, handler); !result.Succeeded()) return result;
  HRESULT code = SetWritingProperties(*library, handler.get(), "lzma", 5, "ZipCrypto");
  if (code < 0) return Failure(code, "The ZIP handler refuses the packing method");
  ComPtr<IOutArchive> writer;
  // The writer is another interface of the same handler, so the properties set above apply to it.
  code = handler.QueryInterface(writer);
  if (code != S_OK) return Failure(code, "The ZIP handler cannot write archives");
  auto stream = MakeComObject<CLocalArchiveSyncBufferOutputStream>(target);
  auto callback = MakeComObject<CLocalArchiveSyncBufferUpdateCallback>(*library, source, password);
  // The count of 1 is the archive's single entry, whose data and password the callback was given.
  code = writer->UpdateItems(stream.get(), 1, callback.get());
  if (code != S_OK) return Failure(code, "The data cannot be packed as a ZIP archive");
  return {};
}

// Accepts only an archive with exactly one entry of the expected name. The type is checked before
// the string is read, as the variant's value is a union.
QV_CALLS_7ZIP bool IsSyncBufferEntry(const ZipLibrary& library, const ComPtr<IInArchive>& handler) {
  uint32_t count = 0;
  if (handler->GetNumberOfItems(&count) != S_OK || count != 1) return false;
  ScopedPropVariant path(library);
  // Only the archive's name is put in lower case, so kSyncBufferEntryName itself must hold no
  // ASCII capitals.
  return handler->GetProperty(0, kpidPath, &path.value) == S_OK && path.value.vt == VT_BSTR &&
         AsciiLower(library.StringToUtf8(path.value.bstrVal)) == kSyncBufferEntryName;
}

QV_CALLS_7ZIP ZipResult ExtractEntry(const ZipLibrary& library, const ComPtr<IInArchive>& handler,
                                     const std::string& password, std::vector<uint8_t>& target) {
  if (!IsSyncBufferEntry(library, handler)) {
    return {kZipBadFormat, Format("The packed data is not an archive of the one entry \"%s\"",
                                  kSyncBufferEntryName)};
  }
  auto callback = MakeComObject<CLocalArchiveSyncBufferExtractCallback>(library, target, password);
  const uint32_t index = 0;
  // Extracts the one index listed; the 0 asks for real extraction instead of a test run.
  const HRESULT code = handler->Extract(&index, 1, 0, callback.get());
  // This comes before the code is looked at, so a missing password gets its own message whatever
  // Extract returned.
  if (callback->PasswordMissing()) {
    return {kZipWrongPassword, "The packed data is encrypted, and no password was given"};
  }
  if (code == kZipWrongPassword) {
    return {kZipWrongPassword,
            "The packed data cannot be unpacked: the password is wrong or the archive is damaged"};
  }
  if (code < 0) return Failure(code, "The packed data is damaged");
  // Extract can return S_OK although the entry failed, because 7-Zip reports an entry's outcome to
  // the callback; success therefore needs both.
  if (!callback->Extracted()) return Failure(E_FAIL, "The packed data is damaged");
  return {};
}

QV_CALLS_7ZIP ZipResult Unpack(ZipBlocks source, const std::string& password,
                               std::vector<uint8_t>& target) {
  const ZipLibrary* library = nullptr;
  ComPtr<IInArchive> handler;
  if (ZipResult result = OpenZipHandler(library, handler); !result.Succeeded()) return result;
  auto stream = MakeComObject<CLocalArchiveSyncBufferInputStream>(source);
  const HRESULT code = handler->Open(stream.get(), nullptr, nullptr);
  // Open answers S_FALSE when the data is not of the handler's format. That is told apart from
  // real errors, which go through Failure below.
  if (code == S_FALSE) return {kZipBadFormat, "The packed data is no ZIP archive"};
  if (code != S_OK) return Failure(code, "The packed data cannot be read as a ZIP archive");
  const ZipResult result = ExtractEntry(*library, handler, password, target);
  // The archive is closed whether or not the entry could be extracted, after the last use of the
  // handler.
  handler->Close();
  return result;
}

// Both operations leave the target empty unless they succeed.
template <class Operation>
ZipResult IntoEmptyTarget(Operation operation, ZipBlocks source, const std::string& password,
                          std::vector<uint8_t>& target) {
  // This happens before the source is read, so the source must not be a view of the target's own
  // bytes.
  target.clear();
  ZipResult result;
  // Running out of memory, say while the target grows, becomes an ordinary result; other
  // exceptions pass through to the caller.
  try {
    result = operation(source, password, target);
  } catch (const std::bad_alloc&) {
    result = Failure(E_OUTOFMEMORY, "There is not enough memory for the ZIP archive");
  }
  // An operation that failed midway may have left part of its output here.
  if (!result.Succeeded()) target.clear();
  return result;
}

}  // namespace

ZipResult ZipSyncBuffer(ZipBlocks source, const std::string& password,
                        std::vector<uint8_t>& target) {
  return IntoEmptyTarget(Pack, source, password, target);
}

ZipResult ZipSyncBuffer(std::span<const uint8_t> source, const std::string& password,
                        std::vector<uint8_t>& target) {
  // The list of one block points at the parameter, which lives until the call returns.
  return ZipSyncBuffer(ZipBlocks(&source, 1), password, target);
}

ZipResult UnzipSyncBuffer(ZipBlocks source, const std::string& password,
                          std::vector<uint8_t>& target) {
  return IntoEmptyTarget(Unpack, source, password, target);
}

ZipResult UnzipSyncBuffer(std::span<const uint8_t> source, const std::string& password,
                          std::vector<uint8_t>& target) {
  // As in packing, the block list refers to the parameter and must not outlast this call.
  return UnzipSyncBuffer(ZipBlocks(&source, 1), password, target);
}

}  // namespace qv
