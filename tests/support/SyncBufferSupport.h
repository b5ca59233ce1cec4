// Block buffers in and out of strings, for the storage tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "attributes/SyncBuffer.h"
#include "platform/ComPtr.h"

namespace qv::test {

inline ComPtr<ISyncBuffer> NewBuffer() {
  ComPtr<ISyncBuffer> buffer;
  EXPECT_EQ(CreateSyncBuffer(buffer), S_OK);
  return buffer;
}

// A buffer holding the bytes in one owned block (none for no bytes).
inline ComPtr<ISyncBuffer> BufferOf(std::string_view bytes) {
  auto buffer = NewBuffer();
  void* block = nullptr;
  if (!bytes.empty() && Succeeded(buffer->AllocateBlock(&block, bytes.size()))) {
    std::memcpy(block, bytes.data(), bytes.size());
    EXPECT_EQ(buffer->AddBlockAtTail(block, bytes.size(), 0, 1), S_OK);
  }
  return buffer;
}

// The blocks' bytes in order.
inline std::string Contents(ISyncBuffer* buffer) {
  std::string contents;
  SyncPosition position = nullptr;
  buffer->GetHeadPosition(&position);
  while (position) {
    void* bytes = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(buffer->GetNext(&position, &bytes, &size), S_OK);
    contents.append(static_cast<const char*>(bytes), size);
  }
  return contents;
}

}  // namespace qv::test
