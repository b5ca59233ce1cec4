#include "framework/system/SystemTempFiles.h"

#include "platform/FileOps.h"
#include "platform/TempFile.h"

qv::HRESULT CreateTempFile(std::string& name, std::string_view prefix, std::string_view extension) {
  return qv::CreateUniqueTempFile(name, prefix, extension);
}

qv::HRESULT CreateTempFileName(std::string& name, std::string_view extension) {
  return qv::CreateTempFileInTempFolder(name, extension);
}

// A read-only file goes too: on Linux its folder's permissions decide.
CTempFile::~CTempFile() {
  qv::CloseFileHandle(m_hFile);
  if (!m_strName.empty()) qv::RemoveFile(m_strName);
}
