#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "attributes/SyncBuffer.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

using test::Contents;
using test::NewBuffer;

void* Allocated(ISyncBuffer* buffer, const char* text) {
  void* bytes = nullptr;
  EXPECT_EQ(buffer->AllocateBlock(&bytes, std::strlen(text)), S_OK);
  std::memcpy(bytes, text, std::strlen(text));
  return bytes;
}

TEST(SyncBuffer, BlocksAtHeadAndTailMakeTheContents) {
  const auto buffer = NewBuffer();
  char foreign[] = "middle ";
  EXPECT_EQ(buffer->AddBlockAtTail(foreign, 7, 0, 0), S_OK);
  EXPECT_EQ(buffer->AddBlockAtTail(Allocated(buffer.Get(), "end"), 3, 0, 1), S_OK);
  EXPECT_EQ(buffer->AddBlockAtHead(Allocated(buffer.Get(), "start "), 6, 0, 1), S_OK);
  EXPECT_EQ(Contents(buffer.Get()), "start middle end");
  uint64_t size = 0;
  int32_t count = 0;
  buffer->GetSize(&size);
  buffer->GetCount(&count);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(count, 3);

  SyncPosition position = nullptr;
  buffer->GetHeadPosition(&position);
  int32_t owned[3] = {};
  for (int32_t& flag : owned) {
    buffer->GetBlockOwnership(position, &flag);
    EXPECT_EQ(buffer->GetNext(&position, nullptr, nullptr), S_OK);  // both outs omitted
  }
  EXPECT_EQ(position, nullptr);
  EXPECT_EQ(owned[0], 1);
  EXPECT_EQ(owned[1], 0);
  EXPECT_EQ(owned[2], 1);
}

TEST(SyncBuffer, OwnershipCases) {
  const auto buffer = NewBuffer();
  // Size 0 with own: the buffer frees the bytes and refuses the block (a leak
  // or a double free shows under the address sanitizer).
  EXPECT_EQ(buffer->AddBlockAtTail(Allocated(buffer.Get(), "gone"), 0, 0, 1), E_FAIL);
  char bytes[] = "abc";
  EXPECT_EQ(buffer->AddBlockAtTail(bytes, 0, 0, 0), E_FAIL);
  EXPECT_EQ(buffer->AddBlockAtTail(nullptr, 3, 0, 0), E_FAIL);

  // With copy the caller's bytes may change or go at once.
  auto* own = static_cast<char*>(std::malloc(3));
  std::memcpy(own, "xyz", 3);
  EXPECT_EQ(buffer->AddBlockAtTail(own, 3, 1, 1), S_OK);
  std::memset(own, '-', 3);
  std::free(own);
  EXPECT_EQ(buffer->AddBlockAtTail(bytes, 3, 1, 0), S_OK);  // the copy is the buffer's all the same
  bytes[0] = 'Z';
  EXPECT_EQ(Contents(buffer.Get()), "xyzabc");

  // RemoveAt without free hands owned bytes to the caller.
  SyncPosition head = nullptr;
  buffer->GetHeadPosition(&head);
  void* handed = nullptr;
  SyncPosition at = head;
  buffer->GetNext(&at, &handed, nullptr);
  EXPECT_EQ(buffer->RemoveAt(head, 0), S_OK);
  EXPECT_EQ(std::string(static_cast<char*>(handed), 3), "xyz");
  EXPECT_EQ(buffer->FreeBlock(handed), S_OK);
  uint64_t size = 0;
  buffer->GetSize(&size);
  EXPECT_EQ(size, 3u);

  // Foreign bytes are never freed, whatever the flag.
  char kept[] = "kept";
  buffer->AddBlockAtHead(kept, 4, 0, 0);
  buffer->GetHeadPosition(&head);
  EXPECT_EQ(buffer->RemoveAt(head, 1), S_OK);
  EXPECT_STREQ(kept, "kept");
  EXPECT_EQ(buffer->FreeBlock(nullptr), S_OK);
}

TEST(SyncBuffer, RefusalsOfNullArguments) {
  const auto buffer = NewBuffer();
  void* bytes = nullptr;
  EXPECT_EQ(buffer->AllocateBlock(&bytes, 0), E_FAIL);
  EXPECT_EQ(buffer->AllocateBlock(nullptr, 8), E_FAIL);
  EXPECT_EQ(buffer->GetSize(nullptr), E_FAIL);
  EXPECT_EQ(buffer->GetHeadPosition(nullptr), E_FAIL);
  SyncPosition none = nullptr;
  EXPECT_EQ(buffer->GetNext(&none, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(buffer->GetNext(nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(buffer->GetBlockOwnership(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(buffer->RemoveAt(nullptr, 1), E_FAIL);

  char bytesOfOne[] = "a";
  buffer->AddBlockAtTail(bytesOfOne, 1, 0, 0);
  SyncPosition head = nullptr;
  buffer->GetHeadPosition(&head);
  EXPECT_EQ(buffer->GetBlockOwnership(head, nullptr), S_OK);

  // A new buffer replaces the one the pointer held.
  ComPtr<ISyncBuffer> again = buffer;
  EXPECT_EQ(CreateSyncBuffer(again), S_OK);
  int32_t count = 0;
  again->GetCount(&count);
  EXPECT_EQ(count, 0);
  EXPECT_NE(again, buffer);
}

}  // namespace
}  // namespace qv
