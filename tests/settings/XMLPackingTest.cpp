/*
 * Covers the step between the XML text and stored bytes: plain, scrambled by a running XOR, or
 * packed as an encrypted ZPX archive, the last two behind a readable header. Small tests fix the
 * header rules and the XOR byte by byte; larger ones send a tree through CXMLWriter and back
 * through CXMLReader. Results travel in block buffers or in single byte buffers, and the two do
 * not accept the same packings. The last tests cover the archive password and an output that
 * fails.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <span>

#include "XMLTestSupport.h"
#include "framework/containers/UnivMap.h"
#include "framework/values/DaUTF8String.h"
#include "framework/values/TypeBytebuf.h"
#include "platform/SevenZip.h"
#include "settings/documents/PackingSettings.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/documents/XMLWriter.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

using Blocks = qv::ComPtr<qv::ISyncBuffer>;

std::vector<uint8_t> Joined(const Blocks& blocks) {
  std::vector<uint8_t> joined;
  for (const auto& block : qv::SpansOf(blocks.Get()))
    joined.insert(joined.end(), block.begin(), block.end());
  return joined;
}

// A block buffer of one block of the caller's bytes.
Blocks OneBlock(std::vector<uint8_t>& bytes) {
  Blocks buffer;
  EXPECT_EQ(qv::CreateSyncBuffer(buffer), qv::S_OK);
  // An empty vector leaves the buffer without any block, which is the empty input used further
  // down.
  if (!bytes.empty()) buffer->AddBlockAtTail(bytes.data(), bytes.size(), 0, 0);
  return buffer;
}

// A list of long strings whose document is larger than 1 MiB.
CTTPtr<CUnivList> LargeTree() {
  CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
  const std::string line(1000, 'x');
  // 1500 strings of over 1000 characters make about 1.5 million bytes, above the 1,048,576 of 1
  // MiB. The number in front makes each string different.
  for (int i = 0; i < 1500; ++i)
    list->AddTail(DaValue(CSPtr(NewDaUTF8String(std::to_string(i) + line))));
  return list;
}

void ExpectLargeTree(const DaValue& value) {
  auto* list = dynamic_cast<CUnivList*>(value.GetPtr());
  ASSERT_NE(list, nullptr);
  // The count and the complete last string together reveal a document that was cut short.
  ASSERT_EQ(list->GetCount(), 1500);
  auto* last = dynamic_cast<CDaUTF8String*>(list->GetTail().GetPtr());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetText(), "1499" + std::string(1000, 'x'));
}

// Through an interface value, as callers hand block buffers in.
bool ReadBlocks(const Blocks& blocks, DaValue& value) {
  return MakeNewObject<CXMLReader>()->Deserialize(
      DaValue(static_cast<qv::IComUnknown*>(blocks.Get())), value);
}

bool ReadByteBuffer(const std::vector<uint8_t>& bytes, DaValue& value) {
  CTTPtr<CTypeBytebuf> buffer = MakeNewObject<CTypeBytebuf>();
  buffer->SetHwBuf(bytes.data(), bytes.size());
  return MakeNewObject<CXMLReader>()->Deserialize(DaValue(CSPtr(buffer)), value);
}

}  // namespace

class XMLPackingTest : public ::testing::Test {
 protected:
  ScopedErrorContext errors_;
};

TEST_F(XMLPackingTest, HeaderRecognition) {
  struct Case {
    const char* bytes;
    int packing;
    size_t offset;
    bool wrongFormat;
  };
  // A text counts as packed only once it starts with "[Quelvar packed " in this exact case;
  // anything else that is not empty is plain. From then on a missing bracket, a missing host or an
  // unknown packing is a wrong format. The offset is where the body starts: "[Quelvar packed XML
  // host]" has 25 characters, and a second space makes it 26.
  const Case cases[] = {
      {"", qv::kUnreadable, 0, false},
      {"<?xml version=\"1.0\"?>", qv::kPlainPacking, 0, false},
      {"[Quelvar pack", qv::kPlainPacking, 0, false},
      {"[quelvar packed XML host]", qv::kPlainPacking, 0, false},
      {"[Quelvar packed XML host]abc", qv::kScrambledXmlPacking, 25, false},
      {"[Quelvar packed ZPX host]", qv::kZpxPacking, 25, false},
      {"[Quelvar packed  XML host]", qv::kScrambledXmlPacking, 26, false},
      {"[Quelvar packed XML host", qv::kUnreadable, 0, true},
      {"[Quelvar packed XML]", qv::kUnreadable, 0, true},
      {"[Quelvar packed ]", qv::kUnreadable, 0, true},
      {"[Quelvar packed ABC host]", qv::kUnreadable, 0, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.bytes);
    ScopedErrorContext errors;
    const std::string_view bytes(test.bytes);
    size_t offset = 0;
    EXPECT_EQ(CXMLSerializerDefinition::ParsePackedHeader(
                  reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset),
              test.packing);
    // Where the table holds 0, the offset is not checked at all.
    if (test.offset) {
      EXPECT_EQ(offset, test.offset);
    }
    EXPECT_EQ(HasErrorCode(errors, E_WRONG_FILE_FORMAT), test.wrongFormat);
  }
  EXPECT_EQ(CXMLSerializerDefinition::MakePackedHeader(qv::kScrambledXmlPacking),
            "[Quelvar packed XML www.quelvar.com]");
  EXPECT_EQ(CXMLSerializerDefinition::MakePackedHeader(qv::kZpxPacking),
            "[Quelvar packed ZPX www.quelvar.com]");
  EXPECT_EQ(CXMLSerializerDefinition::MakePackedHeader(qv::kPlainPacking), "");
}

TEST_F(XMLPackingTest, TheRunningXorAcrossPieces) {
  std::vector<uint8_t> abc = Bytes("abc");
  qv::RunningXor().Scramble(abc.data(), abc.size());
  // Each byte is XORed with the stored byte before it: 0x61 stays, 0x61 ^ 0x62 = 0x03, 0x03 ^ 0x63
  // = 0x60.
  EXPECT_EQ(abc, (std::vector<uint8_t>{0x61, 0x03, 0x60}));

  std::vector<uint8_t> whole = Bytes("one sequence in several pieces");
  std::vector<uint8_t> pieces = whole;
  qv::RunningXor().Scramble(whole.data(), whole.size());
  qv::RunningXor running;
  // The 30 bytes go in as four pieces of 7 and one of 2. One RunningXor must serve them all, since
  // it carries the last result into the next piece.
  for (size_t at = 0; at < pieces.size(); at += 7)
    running.Scramble(pieces.data() + at, std::min<size_t>(7, pieces.size() - at));
  EXPECT_EQ(pieces, whole);
  qv::RunningXor back;
  // The cut at 10 matches none of the cuts used for scrambling, so pieces may be divided
  // differently on the way back.
  back.Unscramble(pieces.data(), 10);
  back.Unscramble(pieces.data() + 10, pieces.size() - 10);
  EXPECT_EQ(pieces, Bytes("one sequence in several pieces"));
}

// Lengths on both sides of whole words, where the byte steps meet the word steps.
TEST_F(XMLPackingTest, EveryStoredByteIsTheXorOfThePlainBytesUpToIt) {
  for (size_t length = 0; length <= 40; ++length) {
    std::vector<uint8_t> plain(length);
    // Gives bytes that differ from their neighbours: 0x0B, 0x30, 0x55 are stored as 0x0B, 0x3B,
    // 0x6E.
    for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> stored = plain;
    qv::RunningXor().Scramble(stored.data(), stored.size());
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
      sum ^= plain[i];
      EXPECT_EQ(stored[i], sum) << "length " << length << ", byte " << i;
    }
    qv::RunningXor().Unscramble(stored.data(), stored.size());
    EXPECT_EQ(stored, plain) << "length " << length;
  }
}

TEST_F(XMLPackingTest, ALargeTreeThroughEveryPacking) {
  const DaValue tree{CSPtr(LargeTree())};
  CTTPtr<CXMLWriter> writer = MakeNewObject<CXMLWriter>();
  for (const int packing : {qv::kPlainPacking, qv::kScrambledXmlPacking, qv::kZpxPacking}) {
    SCOPED_TRACE(packing);
    Blocks blocks;
    ASSERT_TRUE(writer->StandartSerialize(tree, blocks, packing));
    std::vector<uint8_t> joined = Joined(blocks);
    const std::string header = CXMLSerializerDefinition::MakePackedHeader(packing);
    EXPECT_EQ(std::string(joined.begin(), joined.begin() + header.size()), header);
    int32_t count = 0;
    blocks->GetCount(&count);
    // Blocks hold at most 1 MiB, so these two packings need several. The archive is left out
    // because such repetitive text may shrink into one block.
    if (packing != qv::kZpxPacking) {
      EXPECT_GT(count, 1);
    }
    for (const auto& block : qv::SpansOf(blocks.Get())) EXPECT_LE(block.size(), size_t{1} << 20);
    // The writer's chunks became the buffer's own blocks.
    qv::SyncPosition head = nullptr;
    int32_t owned = 0;
    blocks->GetHeadPosition(&head);
    blocks->GetBlockOwnership(head, &owned);
    EXPECT_EQ(owned, 1);
    if (packing == qv::kScrambledXmlPacking) {
      // The XOR starts afresh after the header, which itself stays readable. The start "<?xml" is
      // 3C 3F 78 6D 6C and becomes 3C 03 7B 16 7A.
      EXPECT_EQ(
          std::vector<uint8_t>(joined.begin() + header.size(), joined.begin() + header.size() + 5),
          (std::vector<uint8_t>{0x3C, 0x03, 0x7B, 0x16, 0x7A}));
    }

    DaValue read;
    ASSERT_TRUE(ReadBlocks(blocks, read));
    ExpectLargeTree(read);
    // Reading has to undo the packing without changing the caller's blocks, so the same buffer can
    // be read again.
    EXPECT_EQ(Joined(blocks), joined);
    // One block of all the bytes reads the same.
    ASSERT_TRUE(ReadBlocks(OneBlock(joined), read));
    ExpectLargeTree(read);
  }
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(XMLPackingTest, ByteBuffersHoldPlainAndScrambledDocuments) {
  const DaValue tree{CSPtr(LargeTree())};
  CTTPtr<CXMLWriter> writer = MakeNewObject<CXMLWriter>();
  CSPtr plain;
  ASSERT_TRUE(writer->StandartSerialize(tree, plain));
  Blocks blocks;
  ASSERT_TRUE(writer->StandartSerialize(tree, blocks, qv::kPlainPacking));
  // Without a packing argument the writer fills a byte buffer with the plain document, as long as
  // all plain blocks together.
  EXPECT_EQ(dynamic_cast<CTypeBytebuf*>(plain.Get())->GetHwBufSize(), Joined(blocks).size());
  DaValue read;
  ASSERT_TRUE(MakeNewObject<CXMLReader>()->Deserialize(DaValue(plain), read));
  ExpectLargeTree(read);

  CSPtr scrambled;
  ASSERT_TRUE(writer->GarbleDaBuffer(tree, scrambled, qv::kScrambledXmlPacking));
  ASSERT_TRUE(MakeNewObject<CXMLReader>()->Deserialize(DaValue(scrambled), read));
  ExpectLargeTree(read);
  EXPECT_FALSE(errors_.HasError());

  ScopedErrorContext errors;
  CSPtr refused;
  // A byte buffer cannot take the ZPX packing: the call fails, records an error and hands out no
  // buffer.
  EXPECT_FALSE(writer->GarbleDaBuffer(tree, refused, qv::kZpxPacking));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(errors.HasError());
}

TEST_F(XMLPackingTest, EmptyInputsAndZpxInAByteBuffer) {
  DaValue read;
  std::vector<uint8_t> none;
  // A block buffer without blocks reads as an empty value and counts as success, while an empty
  // byte buffer fails. Neither records an error.
  EXPECT_TRUE(ReadBlocks(OneBlock(none), read));
  EXPECT_FALSE(read.IsNotNull());
  EXPECT_FALSE(ReadByteBuffer({}, read));

  Blocks zpx;
  ASSERT_TRUE(MakeNewObject<CXMLWriter>()->StandartSerialize(
      DaValue(CSPtr(MakeNewObject<CUnivMap>())), zpx, qv::kZpxPacking));
  // The same bytes fail here and succeed from blocks below, so the kind of buffer decides. The
  // failure is silent.
  EXPECT_FALSE(ReadByteBuffer(Joined(zpx), read));
  EXPECT_FALSE(errors_.HasError());
  ASSERT_TRUE(ReadBlocks(zpx, read));
  EXPECT_NE(dynamic_cast<CUnivMap*>(read.GetPtr()), nullptr);
}

TEST_F(XMLPackingTest, ZpxIsOneEncryptedEntryUnderTheConfiguredPassword) {
  const DaValue tree{CSPtr(MakeNewObject<CUnivMap>())};
  Blocks blocks;
  ASSERT_TRUE(MakeNewObject<CXMLWriter>()->StandartSerialize(tree, blocks, qv::kZpxPacking));
  std::vector<uint8_t> archive = Joined(blocks);
  // Taking the packing apart follows the reverse order of writing: remove the header, undo the
  // XOR, then open the archive.
  archive.erase(
      archive.begin(),
      archive.begin() + CXMLSerializerDefinition::MakePackedHeader(qv::kZpxPacking).size());
  qv::RunningXor().Unscramble(archive.data(), archive.size());
  std::vector<uint8_t> document;
  EXPECT_EQ(qv::UnzipSyncBuffer(archive, "", document).code, qv::kZipWrongPassword);
  ASSERT_TRUE(qv::UnzipSyncBuffer(archive, qv::kDefaultZpxPackingPassword, document).Succeeded());
  // The entry in the archive is exactly the text that plain writing gives.
  EXPECT_EQ(std::string(document.begin(), document.end()), WrittenText(tree));

  qv::test::ScopedEnvironment password(qv::kZpxPackingPasswordVariable, "another password");
  Blocks repacked;
  ASSERT_TRUE(MakeNewObject<CXMLWriter>()->StandartSerialize(tree, repacked, qv::kZpxPacking));
  DaValue read;
  EXPECT_TRUE(ReadBlocks(repacked, read));
  // These blocks were packed under the default password, which no longer applies once the variable
  // is set.
  EXPECT_FALSE(ReadBlocks(blocks, read));
  EXPECT_TRUE(HasErrorCode(errors_, E_HRESULT));
  // With the variable gone the default counts again, so now the repacked blocks fail. The password
  // is thus looked up for each document and not kept from the first use.
  password.Set(std::nullopt);
  // A fresh context is needed because errors_ already holds the same code from the failure above.
  ScopedErrorContext errors;
  EXPECT_FALSE(ReadBlocks(repacked, read));
  EXPECT_TRUE(HasErrorCode(errors, E_HRESULT));
}

// The sink's owner knows what failed (a file and the system's reason) and reports it.
TEST_F(XMLPackingTest, AFailingSinkFailsTheDocumentAndLeavesTheReportToItsOwner) {
  class FailingSink : public qv::OutputSink {
   public:
    // Succeeds while the running total stays below 1000 bytes; the write that reaches it fails, as
    // does each one after.
    bool Write(const char*, size_t size) override { return (taken += size) < 1000; }
    size_t taken = 0;
  } sink;
  for (const int packing : {qv::kPlainPacking, qv::kScrambledXmlPacking, qv::kZpxPacking}) {
    // The sink is shared by all rounds. Without the reset, later rounds would fail at their first
    // write and not partway through.
    sink.taken = 0;
    EXPECT_FALSE(
        MakeNewObject<CXMLWriter>()->SerializeToSink(DaValue(CSPtr(LargeTree())), sink, packing));
  }
  EXPECT_FALSE(errors_.HasError());
}
