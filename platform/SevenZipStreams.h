// Streams over memory that the 7-Zip library reads archives and entries from
// and writes them to.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/SevenZip.h"
#include "platform/SevenZipObject.h"

namespace qv::sevenzip {

// Reads the bytes of a chain of blocks straight out of them, as one run of
// bytes; the blocks must outlive the stream.
class CLocalArchiveSyncBufferInputStream final : public ComObject<IInStream, IStreamGetSize> {
 public:
  explicit CLocalArchiveSyncBufferInputStream(ZipBlocks blocks);

  HRESULT Read(void* data, uint32_t size, uint32_t* processed) override;
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  HRESULT GetSize(uint64_t* size) override;

 private:
  // Blocks without bytes are left out, so each start is below the next.
  std::vector<std::span<const uint8_t>> blocks_;
  std::vector<uint64_t> starts_;
  uint64_t total_ = 0;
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
