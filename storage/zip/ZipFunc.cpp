/*
 * Carries out the ZIP operations on a handler that CreateZipArchiveHandler supplies and
 * SetZipArchiveProperties configures for writing. Each operation obtains the library object before
 * its own work and answers the load failure's code if there is none. ZipFileToArchive wraps one
 * source file in a temporary record set for WriteArchiveFile; UnzipFileFromArchive opens such an
 * archive, checks that it holds one entry and leaves the writing to ExtractEntryToFile.
 */
#include "storage/zip/ZipFunc.h"

#include "platform/SevenZipFileStreams.h"
#include "platform/SevenZipLibrary.h"
#include "storage/zip/ZipCallbacks.h"

namespace qv {
namespace {

using sevenzip::CLocalArchiveFileInputStream;
using sevenzip::Guarded;
using sevenzip::MakeComObject;
using sevenzip::ZipLibrary;

// The order of these tables is that of the stored indexes in the header: method index 2 is
// kZipMethodBzip2 and must stay "bzip2".
constexpr const char* kEncryptionMethods[] = {"ZipCrypto", "AES256"};
constexpr uint32_t kLevels[] = {0, 3, 5, 9};
constexpr const char* kMethods[] = {"deflate", "deflate64", "bzip2", "lzma"};

HRESULT Answered(const ZipResult& result, std::string* error) {
  if (error) *error = result.error;
  return result.code;
}

// "/a/b.txt" gives "b.txt"; a path ending in a slash gives an empty name.
std::string LeafOfLocalPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

HRESULT LoadZipLibrary(std::string* error) {
  const ZipLibrary* library = nullptr;
  return Answered(sevenzip::LoadZipLibrary(library), error);
}

HRESULT CreateZipArchiveHandler(ZipArchiveHandler& handler, std::string* error) {
  const ZipLibrary* library = nullptr;
  const ZipResult loaded = sevenzip::LoadZipLibrary(library);
  if (!loaded.Succeeded()) return Answered(loaded, error);
  return Answered(library->CreateZipArchiveHandler(handler), error);
}

HRESULT SetZipArchiveProperties(const ZipArchiveHandler& handler, uint32_t encryptionIndex,
                                uint32_t levelIndex, uint32_t methodIndex) {
  if (!handler) return E_INVALIDARG;
  // Checked before the library loads, so encryption index 2 answers this code without touching the
  // handler. The level has no such check: index 4 falls back to level 0 below.
  if (encryptionIndex >= std::size(kEncryptionMethods) || methodIndex >= std::size(kMethods)) {
    return kZipPropertiesNotSet;
  }
  const ZipLibrary* library = nullptr;
  if (const ZipResult loaded = sevenzip::LoadZipLibrary(library); !loaded.Succeeded()) {
    return loaded.code;
  }
  const uint32_t level = levelIndex < std::size(kLevels) ? kLevels[levelIndex] : 0;
  return SetWritingProperties(*library, handler.get(), kMethods[methodIndex], level,
                              kEncryptionMethods[encryptionIndex]);
}

HRESULT ZipFileToArchive(const ZipArchiveHandler& handler, const std::string& password,
                         const std::string& entryName, const std::string& sourcePath,
                         const std::string& archivePath, uint64_t size, uint32_t attributes,
                         uint64_t modificationTime) {
  if (!handler) return E_INVALIDARG;
  const ZipLibrary* library = nullptr;
  if (const ZipResult loaded = sevenzip::LoadZipLibrary(library); !loaded.Succeeded()) {
    return loaded.code;
  }
  return Guarded([&]() QV_CALLS_7ZIP {
    CArchiveObject entry;
    const std::string name = entryName.empty() ? LeafOfLocalPath(sourcePath) : entryName;
    // The record that Find returns belongs to `entry`, which must therefore live until
    // WriteArchiveFile returns. A refused name ends here, before archivePath is opened.
    if (!entry.AddFile(name, sourcePath, size, attributes, modificationTime)) return E_INVALIDARG;
    return WriteArchiveFile(*library, handler, archivePath, {entry.Find(name)}, password, nullptr,
                            nullptr);
  });
}

QV_CALLS_7ZIP HRESULT UnzipFileFromArchive(const ZipArchiveHandler& handler,
                                           const std::string& password,
                                           const std::string& archivePath,
                                           const std::string& targetPath) {
  if (!handler) return E_INVALIDARG;
  const ZipLibrary* library = nullptr;
  if (const ZipResult loaded = sevenzip::LoadZipLibrary(library); !loaded.Succeeded()) {
    return loaded.code;
  }
  return Guarded([&]() QV_CALLS_7ZIP {
    auto stream = MakeComObject<CLocalArchiveFileInputStream>();
    HRESULT code = stream->Open(archivePath);
    if (code != S_OK) return code;
    code = handler->Open(stream.get(), nullptr, nullptr);
    // S_FALSE is the library's answer for a file it does not recognise as a ZIP archive; the next
    // test would turn it into a plain E_FAIL.
    if (code == S_FALSE) return kZipBadFormat;
    if (code != S_OK) return code < 0 ? code : E_FAIL;
    uint32_t count = 0;
    code = handler->GetNumberOfItems(&count);
    if (code == S_OK && count != 1) code = kZipBadFormat;
    if (code == S_OK) code = ExtractEntryToFile(*library, handler, 0, password, targetPath);
    // Runs after a failed count or extraction too, so that the handler lets go of the archive; the
    // earlier code is what gets answered.
    handler->Close();
    return code;
  });
}

}  // namespace qv
