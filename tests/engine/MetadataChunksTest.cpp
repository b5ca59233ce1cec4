// Metadata chunks: the record bytes, the chunk-name test, reading chunk files
// that may be cut or damaged, the private local cache, the upload snapshot and
// the folding of records into a stored document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/chunks/ChunkCache.h"
#include "engine/chunks/ChunkCombine.h"
#include "engine/chunks/ChunkFileReader.h"
#include "engine/chunks/ChunkRecord.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "framework/core/ClassRegistry.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"

namespace {

using namespace qv;
using namespace qv::test;

// Checks metadata chunks from the bytes of one record up to a stored document. Record encodes a
// last-write time, an alternative time and a path of keys; the bytes are compared directly, strung
// together into files that ReadAll decodes again, or appended to the local cache file. The upload
// test takes a snapshot, lets the local file grow and then removes what was sent, in that order,
// since removal needs the snapshot to know which records went out. CombineChunkRecord is tried on
// records given in memory, without a file between.
std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<uint8_t> Record(uint64_t lastWrite, uint64_t alt, std::vector<CID> keys) {
  return EncodeChunkRecord({lastWrite, alt, std::move(keys)});
}

// Collects what ReadChunkFile hands over. A record that DecodeChunkRecord refuses is dropped
// without ending the reading, and a missing file gives an empty list, so callers compare only the
// records that survived.
std::vector<ChunkRecord> ReadAll(const std::string& path) {
  std::vector<ChunkRecord> records;
  ReadChunkFile(path, [&](std::span<const uint8_t> bytes) {
    ChunkRecord record;
    if (DecodeChunkRecord(bytes, record)) records.push_back(record);
  });
  return records;
}

TEST(ChunkRecords, TwoLevelsBelowTheRootAreTwoKeysIn56Bytes) {
  // The size is 24 header bytes plus 16 for each key, so two keys make 24 + 32 = 56, or 0x38.
  // Numbers are stored low byte first, and a key shorter than 16 bytes is filled up with zeros.
  const std::vector<uint8_t> bytes =
      Record(0x0102030405060708, 0x1112131415161718, {CID("folder"), CID("file.txt")});
  // The pieces holding zero bytes are built with an explicit length, because a std::string made
  // from a bare literal would end at the first zero.
  const std::string expected = std::string(
                                   "\x38\0\0\0"
                                   "\0\0\0\0",
                                   8) +
                               "\x08\x07\x06\x05\x04\x03\x02\x01"
                               "\x18\x17\x16\x15\x14\x13\x12\x11" +
                               std::string("folder\0\0\0\0\0\0\0\0\0\0", 16) +
                               std::string("file.txt\0\0\0\0\0\0\0\0", 16);
  EXPECT_EQ(Bytes(bytes), expected);
  ChunkRecord back;
  ASSERT_TRUE(DecodeChunkRecord(bytes, back));
  EXPECT_EQ(back.lastWrite, 0x0102030405060708u);
  EXPECT_EQ(back.altLastWrite, 0x1112131415161718u);
  EXPECT_EQ(back.keys, (std::vector<CID>{CID("folder"), CID("file.txt")}));
  EXPECT_TRUE(EncodeChunkRecord({1, 2, {}}).empty()) << "a record always holds a key";
}

TEST(ChunkRecords, DecodingRefusesAReservedValueAndAWrongSize) {
  std::vector<uint8_t> bytes = Record(1, 2, {CID("a")});
  // Bytes 4 to 7 follow the size and must be zero; one bit set there is enough for the whole
  // record to be refused.
  bytes[4] = 1;
  ChunkRecord record;
  EXPECT_FALSE(DecodeChunkRecord(bytes, record));
  bytes[4] = 0;
  // The record still claims 24 + 16 = 40 bytes while only 39 are given, so decoding has to stop
  // before it reads past the span.
  EXPECT_FALSE(DecodeChunkRecord(std::span(bytes).first(39), record));
  bytes[0] = 41;  // a size with bytes short of a whole key: the key is whole, the rest not read
  bytes.push_back(0);
  ASSERT_TRUE(DecodeChunkRecord(bytes, record));
  EXPECT_EQ(record.keys.size(), 1u);
}

TEST(ChunkRecords, ChunkNameTest) {
  const struct {
    const char* name;
    bool passes;
  } cases[] = {
      {"0123456789ABCDEF0123456789ABCDEF.mce", true},
      {"a.mce", true},
      {"a.MCE", true},
      {".mce", true},
      {"a.mce.part", true},
      {"a.mce.x.y", true},
      {"mce", false},
      {"a.mcex", false},
      {"amce", false},
      {"a.txt", false},
      {"", false},
      {"../a.mce", false},
      {"sub/a.mce", false},
      {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsChunkName(c.name), c.passes) << '"' << c.name << '"';
  // The length of 7 keeps the zero byte inside the name. Without it the string would be just "a",
  // which fails for want of the extension and would prove nothing about embedded zeros.
  EXPECT_FALSE(IsChunkName(std::string("a\0b.mce", 7)));
}

// Records of 24 + 16 * 3 = 72 bytes up to `total` bytes, the rest zero.
std::string FileOfRecords(size_t total, size_t& count) {
  // With a total of 4095 or 4096 the loop stops after 56 records, 4032 bytes, since a 57th would
  // need 4104. The third key is the record's number, so a record that is skipped or read twice
  // shows up in the comparison.
  std::string file;
  count = 0;
  while (file.size() + 72 <= total) {
    file += Bytes(Record(count, count + 1, {CID("d"), CID("e"), CID(std::to_string(count))}));
    ++count;
  }
  // The zeros behind the last record read as a size of 0, which ends the reading without yielding
  // another record.
  file.resize(total, '\0');
  return file;
}

TEST(ChunkFiles, JustBelowAndAtTheOneReadLimitReadAlike) {
  ScratchFolder folder;
  size_t below = 0, at = 0;
  WriteFile(folder / "below", FileOfRecords(4095, below));
  WriteFile(folder / "at", FileOfRecords(4096, at));
  // Both files must hold the same 56 records, or the comparison by index below would have no
  // meaning. They differ only in their zero tail, 63 bytes against 64.
  ASSERT_EQ(below, at);
  const std::vector<ChunkRecord> small = ReadAll(folder / "below");
  const std::vector<ChunkRecord> large = ReadAll(folder / "at");
  ASSERT_EQ(small.size(), below);
  ASSERT_EQ(large.size(), at);
  for (size_t i = 0; i < small.size(); ++i) {
    EXPECT_EQ(small[i].lastWrite, large[i].lastWrite);
    EXPECT_EQ(small[i].keys, large[i].keys);
  }
}

TEST(ChunkFiles, DamageEndsReadingWhereItStartsAndKeepsWhatCameBefore) {
  ScratchFolder folder;
  const std::string first = Bytes(Record(1, 0, {CID("a")}));
  const std::string second = Bytes(Record(2, 0, {CID("b")}));
  std::string reserved = Bytes(Record(3, 0, {CID("c")}));
  // Only the reserved part is spoiled. The size of 40 stays right, so the reader can still step to
  // the record behind this one.
  reserved[4] = 7;
  const std::string zero(40, '\0');
  std::string tooLong = second;
  // The low size byte becomes 240, while only 80 bytes are left in the file from this record on.
  // No next record can be found from such a size, so the sound record behind it is lost too.
  tooLong[0] = static_cast<char>(0xF0);  // claims more than the file holds
  const std::string cut = second.substr(0, 30);

  const struct {
    const char* name;
    std::string content;
    std::vector<uint64_t> times;
  } cases[] = {
      {"reserved is skipped", first + reserved + second, {1, 2}},
      {"size 0 ends", first + zero + second, {1}},
      {"beyond the end ends", first + tooLong + second, {1}},
      {"cut short", first + cut, {1}},
      {"header only", first.substr(0, 23), {}},
  };
  for (const auto& c : cases) {
    for (size_t padding : {size_t{0}, size_t{5000}}) {
      // The same file once small, once grown past the one-read limit by
      // leading records.
      std::string prefix;
      std::vector<uint64_t> expected;
      // A padding of 5000 gives 125 leading records of 40 bytes, each with the time 9. They must
      // all come back before the times of the case itself, so damage late in a larger file costs
      // nothing that stands before it.
      while (prefix.size() < padding) {
        prefix += Bytes(Record(9, 0, {CID("p")}));
        expected.push_back(9);
      }
      expected.insert(expected.end(), c.times.begin(), c.times.end());
      WriteFile(folder / "f", prefix + c.content);
      std::vector<uint64_t> times;
      for (const ChunkRecord& record : ReadAll(folder / "f")) times.push_back(record.lastWrite);
      EXPECT_EQ(times, expected) << c.name << " after " << padding << " bytes";
    }
  }
  EXPECT_TRUE(ReadAll(folder / "missing").empty());
}

// Gives the permission bits without the file type. If stat fails, the zeroed struct makes the
// result 0, which matches none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(ChunkCache, LivesInTheUsersCacheFolderAndIsPrivate) {
  ScratchHome home;
  // The folder name is the two words in hexadecimal, the first word first, 32 digits in all. The
  // path ends in a slash, so a file name can be appended to it directly.
  const CID tree = CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210);
  const std::string folder = ChunkCacheFolder(tree);
  EXPECT_EQ(folder, home.CacheFolder() + "/quelvar/_QUELVAR/0123456789ABCDEFFEDCBA9876543210/");
  ASSERT_TRUE(AppendLocalChunkRecord(folder, Record(1, 2, {CID("a")})));
  ASSERT_TRUE(AppendLocalChunkRecord(folder, Record(3, 4, {CID("b")})));
  EXPECT_EQ(ModeOf(home.CacheFolder() + "/quelvar/_QUELVAR"), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(folder + "defch"), 0600u);
  EXPECT_EQ(ReadFile(folder + "defch"),
            Bytes(Record(1, 2, {CID("a")})) + Bytes(Record(3, 4, {CID("b")})));
  // A folder removed since (a cleaned cache) is made again by the next append.
  std::filesystem::remove_all(home.CacheFolder() + "/quelvar/_QUELVAR");
  ASSERT_TRUE(AppendLocalChunkRecord(folder, Record(5, 6, {CID("c")})));
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ReadFile(folder + "defch"), Bytes(Record(5, 6, {CID("c")})));
}

TEST(ChunkCache, AnUploadTakesOnlyTheRecordsItSent) {
  ScratchFolder folder;
  const std::string local = folder / "defch";
  const std::string a = Bytes(Record(1, 0, {CID("a")}));
  const std::string b = Bytes(Record(2, 0, {CID("b")}));
  const std::string c = Bytes(Record(3, 0, {CID("c")}));
  // A record half appended when the snapshot is taken waits for the next one.
  WriteFile(local, a + b + c.substr(0, 10));
  // The snapshot path is made from the local path and the name of the chunk to be sent. The
  // snapshot lies in the same folder, as the listings of that folder below rely on.
  const std::string snapshot = LocalChunkSnapshotPath(local, "x.mce");
  ASSERT_TRUE(TakeLocalChunkSnapshot(local, snapshot));
  EXPECT_EQ(ReadFile(snapshot), a + b);
  EXPECT_EQ(ModeOf(snapshot), 0600u);
  // The half record is completed after the snapshot was taken, as an append during the upload
  // would do. Removal must cut off a and b and leave c whole, and the snapshot itself must go as
  // well.
  WriteFile(local, a + b + c);
  RemoveUploadedRecords(local, snapshot);
  EXPECT_EQ(ReadFile(local), c);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"defch"});

  // Another upload took the records first: nothing is taken twice.
  WriteFile(snapshot, a);
  RemoveUploadedRecords(local, snapshot);
  EXPECT_EQ(ReadFile(local), c);

  WriteFile(snapshot, c);
  RemoveUploadedRecords(local, snapshot);
  EXPECT_TRUE(folder.Names().empty()) << "an emptied local file goes";
  EXPECT_FALSE(TakeLocalChunkSnapshot(local, snapshot)) << "nothing to send";
}

CFileSystemSimilarCharacteristics* State(CSyncItemBaseCharacteristics* parent,
                                         std::initializer_list<const char*> path) {
  CSyncItemBaseCharacteristics* node = parent;
  // Once a key is not found the node stays null for the rest of the path, and dynamic_cast of null
  // is null. The caller therefore gets null for a missing state as well as for one of another
  // class.
  for (const char* key : path) node = node ? node->GetChild(CID(key)) : nullptr;
  return dynamic_cast<CFileSystemSimilarCharacteristics*>(node);
}

TEST(ChunkCombining, MissingStatesAreMadeAndFoundOnesTakeOnlyTheTimes) {
  auto metadata = MakeNewObject<CMetadata>();
  const CID stateClass = CFileSystemSimilarCharacteristics::ClassKey();
  // The first record meets an empty set, so the root, the folder d1 and the file f1 are all made.
  // Only the last key takes the times 5 and 6; the folder on the way gets the directory attribute
  // and a time of 0.
  ASSERT_TRUE(CombineChunkRecord(*metadata.Peek(), stateClass, {5, 6, {CID("d1"), CID("f1")}}));
  CSyncItemBaseCharacteristics* root = metadata->m_SyncItemCharacteristicsPtr.Peek();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetFileAttributesWin32(), kAttributeDirectory);
  CFileSystemSimilarCharacteristics* folder = State(root, {"d1"});
  CFileSystemSimilarCharacteristics* file = State(root, {"d1", "f1"});
  ASSERT_TRUE(folder && file);
  EXPECT_EQ(folder->m_nFileAttributesWin32, kAttributeDirectory);
  EXPECT_EQ(folder->m_nFiletimeLastWrite, 0);
  EXPECT_EQ(file->m_nFiletimeLastWrite, 5);
  EXPECT_EQ(file->m_nAltFiletimeLastWrite, 6);
  EXPECT_EQ(file->m_nFileAttributesWin32, kAttributeNormal);

  file->m_nFileSize = 1234;
  // Size and attributes are set to values of their own to see what a second record does to a found
  // state: the size of 1234 stays, while the attributes go back to kAttributeNormal along with the
  // new times.
  file->m_nFileAttributesWin32 = 0x21;
  ASSERT_TRUE(CombineChunkRecord(*metadata.Peek(), stateClass, {7, 8, {CID("d1"), CID("f1")}}));
  EXPECT_EQ(State(root, {"d1", "f1"}), file) << "a found state is kept";
  EXPECT_EQ(file->m_nFiletimeLastWrite, 7);
  EXPECT_EQ(file->m_nAltFiletimeLastWrite, 8);
  EXPECT_EQ(file->m_nFileAttributesWin32, kAttributeNormal);
  EXPECT_EQ(file->m_nFileSize, 1234);
  // The two descendants are d1 and f1; a third would mean that the second record had made a state
  // again instead of finding it.
  EXPECT_EQ(root->CountDescendants(), 2u);
}

TEST(ChunkCombining, NoClassOrNoKeyIsAGeneralError) {
  auto metadata = MakeNewObject<CMetadata>();
  {
    // Each call has an error context of its own, so the error of the first cannot make the second
    // check pass.
    ScopedErrorContext context;
    EXPECT_FALSE(CombineChunkRecord(*metadata.Peek(), NullCID, {1, 2, {CID("a")}}));
    EXPECT_TRUE(HasPendingError());
  }
  {
    ScopedErrorContext context;
    EXPECT_FALSE(CombineChunkRecord(*metadata.Peek(), CFileSystemSimilarCharacteristics::ClassKey(),
                                    {1, 2, {}}));
    EXPECT_TRUE(HasPendingError());
  }
}

}  // namespace
