// The ZIP handler of the 7-Zip library, its writing properties, and the
// one-entry archive files of the per-item archive layer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Com.h"
#include "platform/SevenZipObject.h"

namespace qv {

using ZipArchiveHandler = sevenzip::ComPtr<sevenzip::IInArchive>;

inline constexpr HRESULT kZipEntryNotFound = static_cast<HRESULT>(0x80070002);

// Loads the library when needed. Failures answer an HRESULT; the text of the
// failure goes to `error` when given.
HRESULT LoadZipLibrary(std::string* error = nullptr);
HRESULT CreateZipArchiveHandler(ZipArchiveHandler& handler, std::string* error = nullptr);

// Indexes as the location settings store them.
enum : uint32_t {
  kZipEncryptionZipCrypto = 0,
  kZipEncryptionAes256 = 1,
};
enum : uint32_t {
  kZipMethodDeflate = 0,
  kZipMethodDeflate64 = 1,
  kZipMethodBzip2 = 2,
  kZipMethodLzma = 3,
};
// The level of index 0, 1, 2, 3 is 0, 3, 5, 9; another index gives level 0.
// The encryption method applies to entries written with a password.
inline constexpr HRESULT kZipPropertiesNotSet = 13;

// Sets the method, the level and the encryption method in one call. An
// encryption index above 1 or a method index above 3 sets nothing and
// answers kZipPropertiesNotSet, a success code: the library's defaults apply.
HRESULT SetZipArchiveProperties(const ZipArchiveHandler& handler, uint32_t encryptionIndex,
                                uint32_t levelIndex, uint32_t methodIndex);

// Writes `archivePath` (anew) as an archive of the one entry `entryName` (the
// source's leaf name when empty) with the bytes of `sourcePath` and the given
// values. The caller has set the handler's properties; an empty password
// writes the entry unencrypted.
HRESULT ZipFileToArchive(const ZipArchiveHandler& handler, const std::string& password,
                         const std::string& entryName, const std::string& sourcePath,
                         const std::string& archivePath, uint64_t size, uint32_t attributes,
                         uint64_t modificationTime);

// Extracts the only entry of `archivePath` to `targetPath`. Another number of
// entries answers 0x8007000B; a wrong password (or damaged data, which
// ZipCrypto cannot tell apart) 0x80070056 when a password is given.
HRESULT UnzipFileFromArchive(const ZipArchiveHandler& handler, const std::string& password,
                             const std::string& archivePath, const std::string& targetPath);

}  // namespace qv
