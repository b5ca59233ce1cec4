// A local file read once from its start to its end.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"

namespace qv {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a regular file for reading, which others may go on reading and
  // writing; its path may be of any length. A link is never followed: it, a
  // folder and a special file fail with ERROR_NOT_SUPPORTED. Win32 codes, 0
  // for success.
  Win32Code Open(const std::string& path);
  Win32Code GetSize(uint64_t& size) const;
  Win32Code GetStatus(struct stat& status) const;
  // Fills the bytes as far as the file goes: fewer only at its end.
  Win32Code Read(void* data, size_t size, size_t& got);
  Win32Code Close();

 private:
  FileHandle m_hFile = kNoFileHandle;
};

}  // namespace qv
