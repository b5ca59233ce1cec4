/*
 * Reads and writes archives through in-memory streams that treat a list of separate blocks as one
 * sequence of bytes. The first tests drive the input and output streams directly through Read,
 * Write and Seek; the later ones pack and unpack whole archives, which use such block lists from
 * both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SevenZip.h"
#include "platform/SevenZipStreams.h"

namespace qv {
namespace {

using namespace sevenzip;

// The view owns nothing, so the string behind it must outlive it and stay unmoved.
std::span<const uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Makes a single Read call, so a full result shows that one call crosses block borders.
std::string ReadAll(IInStream& stream, uint32_t size, HRESULT& code) {
  std::string bytes(size, '\0');
  uint32_t processed = 0;
  code = stream.Read(bytes.data(), size, &processed);
  bytes.resize(processed);
  return bytes;
}

TEST(SevenZipBufferStreams, InputReadsAcrossBlocksAndSkipsEmptyOnes) {
  const std::string pieces[] = {"ab", "", "cde", "f"};
  const std::vector<std::span<const uint8_t>> blocks = {Span(pieces[0]), Span(pieces[1]),
                                                        Span(pieces[2]), Span(pieces[3])};
  auto stream = MakeComObject<CLocalArchiveSyncBufferInputStream>(blocks);
  uint64_t size = 0;
  ASSERT_EQ(stream->GetSize(&size), S_OK);
  EXPECT_EQ(size, 6u);
  HRESULT code = E_FAIL;
  // Four bytes take "ab", step over the empty block and end inside "cde".
  EXPECT_EQ(ReadAll(*stream.get(), 4, code), "abcd");
  EXPECT_EQ(code, S_OK);
  uint64_t position = 0;
  // Origins are 0 for the start, 1 for the current position and 2 for the end. Each read runs to
  // the end, so every case begins at 6: {-2, 1} lands on 4, and a failed seek leaves 6.
  struct Case {
    int64_t offset;
    uint32_t origin;
    HRESULT code;
    uint64_t position;  // after the seek
    std::string rest;   // read from there, up to 10 bytes
  } cases[] = {
      {1, 0, S_OK, 1, "bcdef"}, {-3, 2, S_OK, 3, "def"}, {0, 2, S_OK, 6, ""},
      {1, 2, E_FAIL, 6, ""},    {5, 0, S_OK, 5, "f"},    {-2, 1, S_OK, 4, "ef"},
      {0, 3, E_FAIL, 6, ""},    {2, 0, S_OK, 2, "cdef"}, {-1, 0, kNegativeSeek, 6, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stream->Seek(c.offset, c.origin, &position), c.code) << c.offset << "/" << c.origin;
    uint64_t now = 0;
    // Moving by 0 from the current position only asks where the stream stands.
    ASSERT_EQ(stream->Seek(0, 1, &now), S_OK);
    EXPECT_EQ(now, c.position) << c.offset << "/" << c.origin;
    EXPECT_EQ(ReadAll(*stream.get(), 10, code), c.rest) << c.offset << "/" << c.origin;
  }
}

TEST(SevenZipBufferStreams, OutputOverwritesBackwardsAndZeroFillsAGap) {
  std::vector<uint8_t> target;
  auto stream = MakeComObject<CLocalArchiveSyncBufferOutputStream>(target);
  uint32_t written = 0;
  ASSERT_EQ(stream->Write("abcdef", 6, &written), S_OK);
  ASSERT_EQ(stream->Seek(4, 1, nullptr), S_OK);  // four bytes past the end
  ASSERT_EQ(stream->Write("XY", 2, &written), S_OK);
  ASSERT_EQ(stream->Seek(4, 0, nullptr), S_OK);  // across the old end
  ASSERT_EQ(stream->Write("1234", 4, &written), S_OK);
  EXPECT_EQ(written, 4u);
  // "XY" lands at 10 after the seek from 6, so bytes 6 to 9 become zeros. "1234" then covers 4 to
  // 7, replacing "ef" and two of those zeros; two zeros remain.
  EXPECT_EQ(std::string(target.begin(), target.end()), std::string("abcd1234\0\0XY", 12));
}

TEST(SevenZipBufferStreams, BlocksPackedWhereTheyAreUnpackToTheirJoinedBytes) {
  std::vector<std::string> pieces;
  std::string joined;
  for (int i = 0; i < 40; ++i) {
    // Sizes run from 0 to 39 * 97 = 3783, so the first block is empty.
    pieces.push_back(
        std::string(static_cast<size_t>(i * 97 % 5000), static_cast<char>('a' + i % 26)));
    joined += pieces.back();
  }
  std::vector<std::span<const uint8_t>> blocks;
  // The views are taken once the list is complete, as a growing vector may move its strings.
  for (const std::string& piece : pieces) blocks.push_back(Span(piece));
  std::vector<uint8_t> archive, unpacked;
  ASSERT_TRUE(ZipSyncBuffer(blocks, "pw", archive).Succeeded());
  const std::span<const uint8_t> whole(archive);
  // Cutting the archive at a third shows that packed input may arrive in pieces too.
  const std::vector<std::span<const uint8_t>> halves = {whole.first(whole.size() / 3),
                                                        whole.subspan(whole.size() / 3)};
  const ZipResult result = UnzipSyncBuffer(halves, "pw", unpacked);
  ASSERT_TRUE(result.Succeeded()) << result.error;
  EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), joined);
}

TEST(SevenZipBufferStreams, UnencryptedOneEntryArchiveOpensUnderAnyPassword) {
  std::vector<uint8_t> archive, unpacked;
  ASSERT_TRUE(ZipSyncBuffer(Span("plain entry"), "", archive).Succeeded());
  // An empty password packs without encryption, so the one given here must be ignored, not cause a
  // failure.
  const ZipResult result = UnzipSyncBuffer(archive, "the packing password", unpacked);
  ASSERT_TRUE(result.Succeeded()) << result.error;
  EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), "plain entry");
}

}  // namespace
}  // namespace qv
