/*
 * Round trips between files on disk and the sync buffer, made in a scratch folder. The successful
 * cases read a file into blocks, write the blocks out again and compare the bytes. The failing
 * cases check the result code, the label that names the failing step, and that neither the buffer
 * nor an existing target file has changed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/StorageTestSupport.h"
#include "attributes/SyncBufferFiles.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

using test::NewBuffer;

// The second term shifts the sequence by one every 4096 bytes; i * 7 alone would repeat every 256
// bytes. Byte 0 is 0 and byte 4096 is 1.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  return bytes;
}

TEST(SyncBufferFiles, AFileGoesThroughABufferOfOwnedMebibyteBlocksAndBack) {
  test::ScratchFolder folder;
  const std::string contents = Pattern(2 * kFileBlockSize + 12345);
  test::WriteFile(folder / "in", contents);
  const auto buffer = NewBuffer();
  const char* label = "untouched";
  ASSERT_EQ(ReadFileToSyncBuffer(folder / "in", buffer.Get(), &label), S_OK);
  EXPECT_STREQ(label, "untouched");
  int32_t count = 0;
  buffer->GetCount(&count);
  // Two full blocks and a third with the remaining 12345 bytes.
  EXPECT_EQ(count, 3);
  SyncPosition head = nullptr;
  buffer->GetHeadPosition(&head);
  int32_t owned = 0;
  buffer->GetBlockOwnership(head, &owned);
  EXPECT_EQ(owned, 1);

  test::WriteFile(folder / "out", "old contents that are longer than nothing");
  ASSERT_EQ(WriteSyncBufferToFile(folder / "out", buffer.Get(), &label), S_OK);
  EXPECT_EQ(test::ReadFile(folder / "out"), contents);
  EXPECT_EQ(folder.Names().size(), 2u) << "no temporary file is left beside it";
}

TEST(SyncBufferFiles, AnEmptyFileGivesNoBlockAndAnEmptyBufferAnEmptyFile) {
  test::ScratchFolder folder;
  test::WriteFile(folder / "empty", "");
  const auto buffer = NewBuffer();
  ASSERT_EQ(ReadFileToSyncBuffer(folder / "empty", buffer.Get(), nullptr), S_OK);
  // Starts at a value no count can have, so a GetCount that wrote nothing would fail the test.
  int32_t count = -1;
  buffer->GetCount(&count);
  EXPECT_EQ(count, 0);
  test::WriteFile(folder / "out", "old");
  ASSERT_EQ(WriteSyncBufferToFile(folder / "out", buffer.Get(), nullptr), S_OK);
  struct stat status {};
  ASSERT_EQ(stat((folder / "out").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
}

TEST(SyncBufferFiles, FailuresNameTheirStep) {
  test::ScratchFolder folder;
  test::WriteFile(folder / "target", "x");
  // The link's target exists, so the refusal below is for the link itself and not for a missing
  // file.
  ASSERT_EQ(symlink((folder / "target").c_str(), (folder / "link").c_str()), 0);
  // A file of 4 GiB is refused by its size before anything is allocated.
  const std::string huge = folder / "huge";
  test::WriteFile(huge, "");
  // truncate sets the size without writing data. The 64-bit literal is needed because shifting a
  // 32-bit int by 32 is undefined.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{1} << 32), 0);
  // The results are Win32 codes wrapped as HRESULTs: the low 16 bits hold 2 (file not found) or
  // 0x32, which is 50 (not supported).
  struct Case {
    std::string path;
    const char* label;
    HRESULT result;
  } cases[] = {
      {folder / "missing", "fs::readitem::CreateFile", static_cast<HRESULT>(0x80070002)},
      {folder / "link", "fs::readitem::CreateFile", static_cast<HRESULT>(0x80070032)},
      {folder.Path(), "fs::readitem::CreateFile", static_cast<HRESULT>(0x80070032)},
      {huge, "fs::readitem::outofmemory", E_FAIL},
  };
  for (const Case& c : cases) {
    const auto buffer = NewBuffer();
    const char* label = nullptr;
    EXPECT_EQ(ReadFileToSyncBuffer(c.path, buffer.Get(), &label), c.result) << c.path;
    EXPECT_STREQ(label, c.label) << c.path;
    // Starts at 1, so the zero below shows that GetSize wrote it and that the failed read left no
    // bytes behind.
    uint64_t size = 1;
    buffer->GetSize(&size);
    EXPECT_EQ(size, 0u);
  }
}

TEST(SyncBufferFiles, AFailedWriteLeavesTheOldFile) {
  test::ScratchFolder folder;
  const auto buffer = NewBuffer();
  const char* label = nullptr;
  EXPECT_EQ(WriteSyncBufferToFile(folder / "no-such-folder/out", buffer.Get(), &label),
            static_cast<HRESULT>(0x80070002));
  EXPECT_STREQ(label, "fs::writeitem::CreateFile");

  test::WriteFile(folder / "kept", "old");
  EXPECT_EQ(WriteSyncBufferToFile(folder / "kept", nullptr, &label), E_FAIL);
  EXPECT_STREQ(label, "fs::writeitem::GetHeadPosition");
  EXPECT_EQ(test::ReadFile(folder / "kept"), "old");
  // Only the kept file is there: neither failed write left a temporary file or made the missing
  // folder.
  EXPECT_EQ(folder.Names().size(), 1u);
}

}  // namespace
}  // namespace qv
