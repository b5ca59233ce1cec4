// Temporary files with names unique in the process: "<prefix>_sy<counter>.<ext>".
#pragma once

#include <string>
#include <string_view>

#include "platform/Com.h"
#include "platform/FileHandle.h"

// Creates the new empty file "<prefix>_sy<counter in hex>.<extension>"
// ("tmp" when no extension is given), readable and writable by its owner only,
// closes it and answers its name. A file or link that already has the name is
// never opened or followed: the next counter value is taken instead.
qv::HRESULT CreateTempFile(std::string& name, std::string_view prefix, std::string_view extension);

// The same in the user's private temporary folder.
qv::HRESULT CreateTempFileName(std::string& name, std::string_view extension);

// A temporary file that goes with its owner: the handle, when open, is closed
// and the file, when named, is deleted.
class CTempFile {
 public:
  CTempFile() = default;
  ~CTempFile();
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;

  std::string m_strName;
  qv::FileHandle m_hFile = qv::kNoFileHandle;
};
