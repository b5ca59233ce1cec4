// ZIP archives of one in-memory entry, made and read by the 7-Zip library
// (Debian package p7zip-full), which is loaded when first needed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

// The outcome of a ZIP operation: an HRESULT value, negative on failure, and
// then a text that says what went wrong.
struct ZipResult {
  int32_t code = 0;
  std::string error;

  bool Succeeded() const { return code >= 0; }
};

inline constexpr int32_t kZipLibraryMissing =
    static_cast<int32_t>(0x80070002);                                       // ERROR_FILE_NOT_FOUND
inline constexpr int32_t kZipBadFormat = static_cast<int32_t>(0x8007000B);  // ERROR_BAD_FORMAT
inline constexpr int32_t kZipWrongPassword =
    static_cast<int32_t>(0x80070056);                                    // ERROR_INVALID_PASSWORD
inline constexpr int32_t kZipFailed = static_cast<int32_t>(0x80004005);  // E_FAIL
inline constexpr int32_t kZipInvalidArgument = static_cast<int32_t>(0x80070057);  // E_INVALIDARG

inline constexpr char kSyncBufferEntryName[] = "syncbuffer";

// The blocks of a chained buffer, in order; they are read where they are.
using ZipBlocks = std::span<const std::span<const uint8_t>>;

// Packs `source` as the single entry "syncbuffer" of a ZIP archive (LZMA,
// level 5) encrypted with ZipCrypto under `password`; an empty password
// leaves the entry unencrypted, and a password with characters outside ASCII
// is refused (kZipInvalidArgument). `target` receives the archive, and is left empty on failure.
ZipResult ZipSyncBuffer(ZipBlocks source, const std::string& password,
                        std::vector<uint8_t>& target);
ZipResult ZipSyncBuffer(std::span<const uint8_t> source, const std::string& password,
                        std::vector<uint8_t>& target);

// Unpacks such an archive into `target`. The archive must hold exactly one
// entry, named "syncbuffer" in any letter case (else kZipBadFormat). A wrong
// password, none for an encrypted entry, or damaged data under a password
// give kZipWrongPassword, since ZipCrypto cannot tell these apart. An entry
// that is not encrypted is read whatever the password. `target` is left empty
// on failure.
ZipResult UnzipSyncBuffer(ZipBlocks source, const std::string& password,
                          std::vector<uint8_t>& target);
ZipResult UnzipSyncBuffer(std::span<const uint8_t> source, const std::string& password,
                          std::vector<uint8_t>& target);

}  // namespace qv
