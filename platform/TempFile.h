// Uniquely named temporary files.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Creates the new empty file "<prefix>_sy<counter>.<extension>" ("tmp" when no
// extension is given), readable and writable by its owner only, and closes it.
// The counter is one process-wide 64-bit count in upper-case hexadecimal. A
// file or link that already has the name is never opened or followed: the
// next counter value is tried instead.
HRESULT CreateUniqueTempFile(std::string& name, std::string_view prefix,
                             std::string_view extension);

// The same inside the user's private temporary folder.
HRESULT CreateTempFileInTempFolder(std::string& name, std::string_view extension);

// A file made by CreateTempFileInTempFolder that is removed when the owner
// goes, on every way out of an operation, also after a failure.
class ScopedTempFile {
 public:
  ScopedTempFile() = default;
  ScopedTempFile(const ScopedTempFile&) = delete;
  ScopedTempFile& operator=(const ScopedTempFile&) = delete;
  ~ScopedTempFile();

  HRESULT Create(std::string_view extension = {});
  const std::string& Path() const { return m_StrPath; }

 private:
  std::string m_StrPath;
};

}  // namespace qv
