// A local file read once from its start to its end.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"

namespace qv {

// Opens the file at `path` with `flags` only when it is a regular file. The
// open never waits (it adds O_NONBLOCK): a FIFO in a file's place would hold
// a plain open until some program wrote into it. A folder, FIFO, device or
// socket is closed again and answers ERROR_NOT_SUPPORTED, and so does a link
// when `flags` hold O_NOFOLLOW. The descriptor in `fd`; Win32 codes, 0 for
// success.
Win32Code OpenRegularFile(const std::string& path, int flags, FileHandle& fd);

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
