// Storage attribute values in settings documents: written as "t", "d" and "s"
// and read back as values of their kinds, through every packing and through
// block buffers of many blocks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/XMLFiles.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"
#include "tests/support/NewObject.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StorageTestSupport.h"

namespace qv {
namespace {

constexpr CID kTime("m_Time"), kCount("m_Count"), kName("m_Name");
// Holds a four-byte UTF-8 character, so names beyond plain ASCII are covered, also where a block
// border may fall inside a character.
constexpr char kEmojiName[] = "Holiday \xF0\x9F\x8C\xB4.jpg";

DaValue Held(IComUnknown* value) { return DaValue(value); }

// Each value carries the same ID as its key in the map. EntryAs compares the two after reading, so
// a new entry must keep them equal.
CTTPtr<CUnivMap> SampleMap() {
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  map->LSet(kTime, Held(test::NewFileTime(133500000000000000, kTime).Get()));
  map->LSet(kCount, Held(test::NewNumber(~0ull, kCount).Get()));
  map->LSet(kName, Held(test::NewString(kEmojiName, kName).Get()));
  return map;
}

template <class Kind>
ComPtr<Kind> EntryAs(const DaValue& read, const CID& key) {
  // A cast of null or of another class gives null, so a value that is no map ends in the empty
  // result below, as do a missing entry and one that holds no COM object.
  auto* map = dynamic_cast<CUnivMap*>(read.GetPtr());
  const DaValue* entry = map ? map->Lookup(key) : nullptr;
  if (!entry || !entry->IsCom()) return {};
  const auto value = QueryAs<Kind>(entry->GetCom());
  CID id;
  if (value) value->GetAttrubuteID(&id);
  EXPECT_EQ(id, key);
  return value;
}

void ExpectSample(const DaValue& read) {
  const auto time = EntryAs<ISyncFileTimeAttribute>(read, kTime);
  const auto count = EntryAs<ISyncNumberAttribute>(read, kCount);
  const auto name = EntryAs<ISyncStringAttribute>(read, kName);
  // Stops before the pointers are used, since EntryAs returns an empty one for an entry of the
  // wrong kind.
  ASSERT_TRUE(time && count && name);
  // A file time also answers as a number, so asking for the number interface alone would not tell
  // the two kinds apart.
  EXPECT_FALSE(QueryAs<ISyncFileTimeAttribute>(count));  // "d" is a plain number
  uint64_t value = 0;
  time->Get(&value);
  EXPECT_EQ(value, 133500000000000000u);
  count->Get(&value);
  EXPECT_EQ(value, ~0ull);
  EXPECT_EQ(test::TextOf(name.Get()), kEmojiName);
}

// The same bytes as a buffer of small foreign blocks, the first one holding
// the packing header whole.
ComPtr<ISyncBuffer> CutIntoBlocks(ISyncBuffer* written, std::vector<uint8_t>& bytes,
                                  size_t header) {
  constexpr size_t kBlockSize = 7;
  // The storage belongs to the caller, so the bytes the blocks are cut from live on after this
  // function returns.
  bytes.clear();
  for (const auto& block : SpansOf(written)) bytes.insert(bytes.end(), block.begin(), block.end());
  ComPtr<ISyncBuffer> cut;
  CreateSyncBuffer(cut);
  // The first block is at least as long as the header and the others have seven bytes, the last
  // one perhaps fewer. A header of 10 in 26 bytes gives blocks of 10, 7, 7 and 2. The position
  // advances by the old size before size is reset.
  for (size_t at = 0, size = std::max(header, kBlockSize); at < bytes.size();
       at += size, size = kBlockSize)
    cut->AddBlockAtTail(bytes.data() + at, std::min(size, bytes.size() - at), 0, 0);
  return cut;
}

TEST(AttributeDocuments, AttributeValuesRoundTripThroughEveryPacking) {
  ScopedErrorContext errors;
  const DaValue map{CSPtr(SampleMap())};
  for (const int packing : {kPlainPacking, kScrambledXmlPacking, kZpxPacking}) {
    SCOPED_TRACE(packing);
    ComPtr<ISyncBuffer> written;
    ASSERT_TRUE(MakeNewObject<CXMLWriter>()->StandartSerialize(map, written, packing));
    std::vector<uint8_t> bytes;
    const ComPtr<ISyncBuffer> cut = CutIntoBlocks(
        written.Get(), bytes, CXMLSerializerDefinition::MakePackedHeader(packing).size());
    int32_t count = 0;
    cut->GetCount(&count);
    // Guards the test itself: with only a few blocks, reading across block borders would hardly be
    // exercised.
    EXPECT_GT(count, 10);

    DaValue read;
    // The reader is given the buffer in two ways: the cut one wrapped in a value here, and the
    // writer's own buffer directly below.
    ASSERT_TRUE(MakeNewObject<CXMLReader>()->Deserialize(Held(cut.Get()), read));
    ExpectSample(read);
    ASSERT_TRUE(MakeNewObject<CXMLReader>()->Deserialize(written.Get(), read));
    ExpectSample(read);
  }
  // One context spans all packings, so an error reported along the way counts even if the read
  // itself succeeded.
  EXPECT_FALSE(errors.HasError());
}

TEST(AttributeDocuments, TheElementsAreTDAndS) {
  ComPtr<ISyncBuffer> written;
  ASSERT_TRUE(MakeNewObject<CXMLWriter>()->StandartSerialize(DaValue(CSPtr(SampleMap())), written,
                                                             kPlainPacking));
  std::string text;
  for (const auto& block : SpansOf(written.Get())) text.append(block.begin(), block.end());
  EXPECT_NE(text.find("<t k=\"m_Time\" v=\"133500000000000000\"/>"), std::string::npos) << text;
  // The count has all 64 bits set and is written as a signed number, hence -1. Read back, the same
  // bits give ~0ull again, as ExpectSample checks.
  EXPECT_NE(text.find("<d k=\"m_Count\" v=\"-1\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("<s k=\"m_Name\" v=\"") + kEmojiName + "\"/>"), std::string::npos)
      << text;

  // A value of no kind a document knows fails the document.
  ScopedErrorContext errors;
  CTTPtr<CUnivMap> odd = MakeNewObject<CUnivMap>();
  // The blob sits inside a map, so the refusal has to pass from an entry up to the whole document.
  odd->LSet(kName, Held(test::NewBlob({1, 2}, kName).Get()));
  ComPtr<ISyncBuffer> refused;
  EXPECT_FALSE(
      MakeNewObject<CXMLWriter>()->StandartSerialize(DaValue(CSPtr(odd)), refused, kPlainPacking));
  // A refused document leaves no buffer behind, not even a partly written one.
  EXPECT_FALSE(refused);
}

TEST(AttributeDocuments, SavedFilesAreWellFormed) {
  if (!test::HasProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  test::ScratchFolder folder;
  const std::string path = folder / "values.xml";
  // Goes through a real file, so saving and loading are checked together with the format. Plain
  // packing is needed because xmllint reads the file as it stands.
  ASSERT_TRUE(SaveObjectTreeToFile(path, DaValue(CSPtr(SampleMap())), kPlainPacking));
  EXPECT_EQ(test::RunProgram({"xmllint", "--noout", path}), 0);
  DaValue read;
  ASSERT_TRUE(LoadObjectTreeFromFile(path, read, DocumentSource::OwnFile));
  ExpectSample(read);
}

}  // namespace
}  // namespace qv
