// Streams over memory that the 7-Zip library reads archives and entries from
// and writes them to.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/SevenZipObject.h"

namespace qv::sevenzip {

// Reads the bytes of `data`, which must outlive the stream.
class CLocalArchiveSyncBufferInputStream final : public ComObject<IInStream, IStreamGetSize> {
 public:
  explicit CLocalArchiveSyncBufferInputStream(std::span<const uint8_t> data) : data_(data) {}

  HRESULT Read(void* data, uint32_t size, uint32_t* processed) override;
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  HRESULT GetSize(uint64_t* size) override;

 private:
  std::span<const uint8_t> data_;
  uint64_t position_ = 0;
};

// Writes into `target`, which must outlive the stream. Seeking past the end
// is allowed; a write there fills the gap with zeros.
class CLocalArchiveSyncBufferOutputStream final : public ComObject<IOutStream> {
 public:
  explicit CLocalArchiveSyncBufferOutputStream(std::vector<uint8_t>& target) : target_(target) {}

  HRESULT Write(const void* data, uint32_t size, uint32_t* processed) override;
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  HRESULT SetSize(uint64_t size) override;

 private:
  std::vector<uint8_t>& target_;
  uint64_t position_ = 0;
};

}  // namespace qv::sevenzip
