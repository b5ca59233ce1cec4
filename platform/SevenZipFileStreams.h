// Streams over local files that the 7-Zip library reads archives and entry
// contents from and writes them to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SevenZipObject.h"

namespace qv::sevenzip {

// Reads an existing file. Open answers the system error when it cannot be
// opened or its size read, so that only a missing file or folder
// (0x80070002, 0x80070003) reads as an absent archive.
class CLocalArchiveFileInputStream final : public ComObject<IInStream, IStreamGetSize> {
 public:
  ~CLocalArchiveFileInputStream() override;

  HRESULT Open(const std::string& path);

  HRESULT Read(void* data, uint32_t size, uint32_t* processed) override;
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  HRESULT GetSize(uint64_t* size) override;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Writes a file made anew (an existing one is replaced, a link at the path is
// never followed), readable and writable by its owner only. Callers hand it
// temporary paths: what it leaves after a failure is theirs to remove.
class CLocalArchiveFileOutputStream final : public ComObject<IOutStream> {
 public:
  ~CLocalArchiveFileOutputStream() override;

  HRESULT Open(const std::string& path);
  // Flushes the written bytes to the disk and closes the file, so that a full
  // disk shows here and not later.
  HRESULT Finish();

  HRESULT Write(const void* data, uint32_t size, uint32_t* processed) override;
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  HRESULT SetSize(uint64_t size) override { return S_OK; }

 private:
  int fd_ = -1;
};

}  // namespace qv::sevenzip
