/*
 * Checks archives on disk in both directions: those made by 7zz and zip are read and extracted,
 * and those written by UpdateArchive are tested with 7zz, unzip and zipinfo and read back. Tests
 * that start from an archive let a tool pack the source folder, read the result into a list, stage
 * edits and write to a second folder. Reading, extracting and updating share the fixture's
 * handler, which has to be the one the current list was read with. The rest covers what is
 * refused: wrong passwords, files that are no archive, lists already filled and writing stopped by
 * the progress callback.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/zip/ArchiveObject.h"
#include "tests/storage/zip/ZipTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::kBadFormat;
using test::kNotFound;
using test::kWrongPassword;
using test::SortedRecords;

// The value of E_ABORT, which UpdateArchive answers when the progress callback stops it.
constexpr HRESULT kAborted = static_cast<HRESULT>(0x80004004);

// The same size and seed give the same bytes, so a test can call this again for the content it
// expects instead of keeping it. About one byte in seven is random and the rest are 'q', so the
// data shrinks when packed but not to almost nothing.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() % 7 == 0 ? random() : 'q');
  return bytes;
}

// Between them these cover a large file, a name with UTF-8 bytes beyond ASCII, a nested folder and
// an empty file.
const std::map<std::string, std::string> kFiles = {
    {"top.bin", RandomBytes(300'000, 1)},
    {"f/\xC3\xBC n.txt", "umlaut and space"},
    {"f/g/deep.txt", "deep"},
    {"f/g/empty.txt", ""},
};

// Tools pack from source_, while staged, extracted and written files go to out_, so they can't
// slip into an archive made from the source folder.
class ArchiveFiles : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteTree(source_.Path(), kFiles); }

  // An archive made by a tool run in the source folder.
  std::string Made(std::vector<std::string> arguments, const std::string& input = {}) {
    // The arguments must name made.zip as the archive, since that path is returned whatever the
    // tool wrote.
    const test::ToolRun run = test::RunTool(source_.Path(), std::move(arguments), input);
    EXPECT_EQ(run.status, 0) << run.output;
    return source_ / "made.zip";
  }
  std::string Made7zz() { return Made({"7zz", "a", "-tzip", "made.zip", "top.bin", "f"}); }

  // Puts a new handler in handler_, which Extracted and Update then use. Work on a list read
  // earlier has to be finished before another is read this way.
  void Read(CArchiveObject& list, const std::string& archive) {
    handler_ = test::NewHandler();
    ASSERT_EQ(list.ReadArchive(handler_, archive), S_OK) << archive;
  }
  // The target is the same file for each call, so the content is returned and not the path.
  std::string Extracted(CArchiveObject& list, const std::string& path,
                        const std::string& password = {}) {
    const std::string target = out_ / "extracted";
    EXPECT_EQ(list.ExtractItem(handler_, password, path, target), S_OK) << path;
    return test::ReadFile(target);
  }
  // AddFile records the path, and the content is needed when the archive is written, so the file
  // must still be there at Update. Files staged for one update need different names or the second
  // would overwrite the first.
  std::string Staged(const std::string& name, const std::string& content) {
    test::WriteFile(out_ / name, content);
    return out_ / name;
  }
  HRESULT Update(CArchiveObject& list, const std::string& target, uint32_t method = 0,
                 const std::string& password = {}, uint32_t encryption = 0) {
    // The level index is fixed at 2 and there is no progress callback.
    return list.UpdateArchive(handler_, target, password, encryption, 2, method, nullptr, nullptr);
  }

  test::ScratchFolder source_, out_;
  ZipArchiveHandler handler_;
};

// In the order of SortedRecords: the umlaut's first byte, 0xC3, sorts after the g of "f/g/".
const std::vector<std::string> kRecordsWithFolders = {
    "f/", "f/g/", "f/g/deep.txt", "f/g/empty.txt", "f/\xC3\xBC n.txt", "top.bin"};

TEST_F(ArchiveFiles, ToolMadeArchivesAreListedAndExtractedByteForByte) {
  // The password is used for extracting; the tool gets its own within the arguments, and the two
  // must agree.
  struct Case {
    const char* name;
    std::vector<std::string> make;
    std::string password;
    std::vector<std::string> records;
  } cases[] = {
      {"7zz", {"7zz", "a", "-tzip", "made.zip", "top.bin", "f"}, "", kRecordsWithFolders},
      {"7zz AES-256",
       {"7zz", "a", "-tzip", "-mem=AES256", "-pS3cret", "made.zip", "top.bin", "f"},
       "S3cret",
       kRecordsWithFolders},
      {"zip", {"zip", "-qr", "made.zip", "top.bin", "f"}, "", kRecordsWithFolders},
      {"zip without folder entries",
       {"zip", "-qrD", "made.zip", "top.bin", "f"},
       "",
       {"f/ ~", "f/g/ ~", "f/g/deep.txt", "f/g/empty.txt", "f/\xC3\xBC n.txt", "top.bin"}},
      {"zip ZipCrypto",
       {"zip", "-qr", "-P", "pw", "made.zip", "top.bin", "f"},
       "pw",
       kRecordsWithFolders},
  };
  for (const Case& c : cases) {
    // Both tools add to an archive that already exists, so the one from the last case has to go
    // first.
    fs::remove(source_ / "made.zip");
    CArchiveObject list;
    Read(list, Made(c.make));
    EXPECT_EQ(SortedRecords(list), c.records) << c.name;
    for (const auto& [path, content] : kFiles)
      EXPECT_EQ(Extracted(list, path, c.password), content) << c.name << ": " << path;
    // The uncompressed size, the four bytes of "deep", also where the stored data is encrypted.
    EXPECT_EQ(list.Find("f/g/deep.txt")->Size(), 4u) << c.name;
  }
}

// One update mixes replaced, new, deleted and moved entries with a new folder, so that data taken
// over and data newly packed end up in the same archive.
TEST_F(ArchiveFiles, WrittenArchivePassesTheToolsAndReadsBack) {
  CArchiveObject list;
  Read(list, Made7zz());
  ASSERT_TRUE(list.AddFile("top.bin", Staged("top", "replaced"), 8, 0x20, 0));
  ASSERT_TRUE(list.AddFile("new/n.bin", Staged("n", RandomBytes(70'000, 2)), 70'000, 0x20,
                           133'000'000'000'000'000));
  // Takes f/g/deep.txt and f/g/empty.txt with it. The folder f stays, although the move on the
  // next line takes its last file.
  ASSERT_TRUE(list.DeleteItem("f/g"));
  ASSERT_TRUE(list.MoveItem("f/\xC3\xBC n.txt", "renamed.txt"));
  ASSERT_TRUE(list.CreateFolder("_QUELVAR"));
  const std::string written = out_ / "written.zip";
  ASSERT_EQ(Update(list, written), S_OK);

  for (const std::vector<std::string>& check : {std::vector<std::string>{"7zz", "t", written},
                                                {"unzip", "-t", written},
                                                {"zipinfo", "-v", written}}) {
    const test::ToolRun run = test::RunTool(out_.Path(), check);
    EXPECT_EQ(run.status, 0) << check[0] << ": " << run.output;
  }
  // The library writes entries of a Unix host: the Windows bits are kept in
  // the file beside a mode that other programs extract usable files with.
  const std::string details = test::RunTool(out_.Path(), {"zipinfo", "-v", written}).output;
  // Cuts off what zipinfo prints before this entry, so that the matches below can't come from an
  // earlier one. If the entry is missing, substr throws and the test fails.
  const std::string metadata = details.substr(details.find("_QUELVAR/"));
  // 12 hex is the directory bit with the hidden bit, as CreateFolder staged it.
  EXPECT_NE(metadata.find("MS-DOS file attributes (12 hex):"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("drwxr-xr-x"), std::string::npos) << metadata;
  const std::string modes = test::RunTool(out_.Path(), {"zipinfo", written}).output;
  EXPECT_NE(modes.find("-rw-r--r--"), std::string::npos) << modes;
  CArchiveObject reread;
  Read(reread, written);
  EXPECT_EQ(SortedRecords(reread), (std::vector<std::string>{"_QUELVAR/", "f/", "new/", "new/n.bin",
                                                             "renamed.txt", "top.bin"}));
  EXPECT_EQ(Extracted(reread, "top.bin"), "replaced");
  EXPECT_EQ(Extracted(reread, "new/n.bin"), RandomBytes(70'000, 2));
  EXPECT_EQ(Extracted(reread, "renamed.txt"), "umlaut and space");
  EXPECT_EQ(reread.Find("new/n.bin")->ModificationTime(), 133'000'000'000'000'000u);
  // Attributes don't come back as staged: the folder loses its hidden bit, 0x12 to 0x10, and
  // top.bin, added with 0x20, reads as 0x80.
  EXPECT_EQ(reread.Find("_QUELVAR")->Attributes(), 0x10u);
  EXPECT_EQ(reread.Find("top.bin")->Attributes(), 0x80u);
}

// Equal checksum, packed size and method before and after show that the packed data was copied.
// The update asks for bzip2, so an entry packed again would show another method.
TEST_F(ArchiveFiles, UnchangedEntriesAreTakenOverWithoutRecompression) {
  const std::string base = Made7zz();
  const auto before = test::ToolListing(base);
  CArchiveObject list;
  Read(list, base);
  const std::string changed(50'000, 'z');
  ASSERT_TRUE(list.AddFile("f/g/deep.txt", Staged("d", changed), changed.size(), 0x20, 0));
  ASSERT_TRUE(list.MoveItem("f/g/empty.txt", "f/moved.txt"));
  const std::string written = out_ / "written.zip";
  ASSERT_EQ(Update(list, written, 2 /* bzip2 */), S_OK);
  std::map<std::string, test::ToolEntry> after;
  for (const auto& [path, entry] : test::ToolListing(written)) after[path] = entry;
  for (const auto& [path, entry] : before) {
    // Folders have no data to compare, and deep.txt is the one entry with new content.
    if (entry.folder || path == "f/g/deep.txt") continue;
    // The moved file is looked up under its new path, so a rename too must keep the packed data.
    const std::string now = path == "f/g/empty.txt" ? "f/moved.txt" : path;
    ASSERT_TRUE(after.count(now)) << now;
    EXPECT_EQ(after[now].crc, entry.crc) << now;
    EXPECT_EQ(after[now].packedSize, entry.packedSize) << now;
    EXPECT_EQ(after[now].method, entry.method) << now;
  }
  // Shows that the method asked for was in force, without which the checks above would prove
  // little.
  EXPECT_EQ(after["f/g/deep.txt"].method, "BZip2");
}

TEST_F(ArchiveFiles, EncryptedArchivesOpenWithTheirPasswordOnly) {
  struct Case {
    uint32_t encryption;
    const char* method;
  } cases[] = {{0, "ZipCrypto"}, {1, "AES-256"}};
  for (const Case& c : cases) {
    // This list is filled without reading an archive, which is enough to write a new one.
    CArchiveObject list;
    handler_ = test::NewHandler();
    ASSERT_TRUE(list.AddFile("secret.bin", source_ / "top.bin", 300'000, 0x20, 0));
    const std::string written = out_ / "secret.zip";
    ASSERT_EQ(Update(list, written, 0, "pass word", c.encryption), S_OK);
    for (const auto& [path, entry] : test::ToolListing(written, "pass word")) {
      EXPECT_EQ(entry.encrypted, "+") << c.method;
      // The listed method names the encryption first, so "AES-256 Deflate" is cut to "AES-256".
      EXPECT_EQ(entry.method.substr(0, entry.method.find(' ')), c.method);
    }
    // 7zz asks for the password and reads it from its input, hence the line break at the end.
    EXPECT_EQ(test::RunTool(out_.Path(), {"7zz", "t", written}, "pass word\n").status, 0);
    EXPECT_NE(test::RunTool(out_.Path(), {"7zz", "t", written}, "wrong\n").status, 0);
    if (c.encryption == 0) {
      // unzip takes a password only as an argument, and reads no AES.
      const test::ToolRun run =
          test::RunTool(out_.Path(), {"unzip", "-t", "-P", "pass word", written});
      EXPECT_EQ(run.status, 0) << run.output;
    }
    CArchiveObject reread;
    Read(reread, written);
    EXPECT_EQ(Extracted(reread, "secret.bin", "pass word"), kFiles.at("top.bin")) << c.method;
    const std::string target = out_ / "wrong";
    EXPECT_EQ(reread.ExtractItem(handler_, "wrong", "secret.bin", target), kWrongPassword)
        << c.method;
    // A failed extraction must not leave a partial file at the target.
    EXPECT_FALSE(fs::exists(target)) << c.method;
    // For an empty password just a failure is required, which for an HRESULT is a negative value.
    EXPECT_LT(reread.ExtractItem(handler_, "", "secret.bin", target), 0) << c.method;
  }
}

// S_FALSE counts as success for an HRESULT, so a caller has to compare with it to learn that no
// file was made.
TEST_F(ArchiveFiles, NothingToWriteAnswersSFalse) {
  CArchiveObject empty;
  handler_ = test::NewHandler();
  EXPECT_EQ(Update(empty, out_ / "none.zip"), S_FALSE);
  EXPECT_FALSE(fs::exists(out_ / "none.zip"));
  CArchiveObject unchanged;
  Read(unchanged, Made7zz());
  ASSERT_TRUE(unchanged.CreateFolder("f/g"));  // exists: no change
  EXPECT_EQ(Update(unchanged, out_ / "same.zip"), S_FALSE);
  EXPECT_FALSE(fs::exists(out_ / "same.zip"));
}

// Unlike a list that never had entries, a list with all its entries deleted is a change and gets
// written.
TEST_F(ArchiveFiles, DeletingEveryEntryWritesAnArchiveWithoutEntries) {
  CArchiveObject list;
  Read(list, Made7zz());
  ASSERT_TRUE(list.DeleteItem("f"));
  ASSERT_TRUE(list.DeleteItem("top.bin"));
  const std::string written = out_ / "emptied.zip";
  ASSERT_EQ(Update(list, written), S_OK);
  const test::ToolRun run = test::RunTool(out_.Path(), {"7zz", "t", written});
  EXPECT_EQ(run.status, 0) << run.output;
  CArchiveObject reread;
  Read(reread, written);
  EXPECT_EQ(reread.GetCount(), 0u);
}

TEST_F(ArchiveFiles, ProgressAnsweringOneStopsTheWriting) {
  // The callback is a plain function pointer, so Stop is static and gets its object back through
  // the data argument.
  struct Progress {
    int calls = 0;
    uint64_t total = 0;
    static int Stop(uint64_t total, uint64_t, void* data) {
      auto* self = static_cast<Progress*>(data);
      ++self->calls;
      self->total = total;
      return 1;
    }
  } progress;
  CArchiveObject list;
  handler_ = test::NewHandler();
  ASSERT_TRUE(list.AddFile("big.bin", source_ / "top.bin", 300'000, 0x20, 0));
  EXPECT_EQ(
      list.UpdateArchive(handler_, out_ / "stopped.zip", "", 0, 2, 0, &Progress::Stop, &progress),
      kAborted);
  // The callback may run again before the writing ends, so the exact number of calls is left open.
  EXPECT_GE(progress.calls, 1);
}

// A missing file and a missing folder give different answers. Neither spoils the list or the
// handler, which then write a new archive.
TEST_F(ArchiveFiles, MissingArchiveStartsAnEmptyListThatIsWritten) {
  CArchiveObject list;
  handler_ = test::NewHandler();
  EXPECT_EQ(list.ReadArchive(handler_, out_ / "missing.zip"), kNotFound);
  EXPECT_EQ(list.ReadArchive(handler_, out_ / "no/such/folder.zip"), E_PATH_NOT_FOUND);
  ASSERT_TRUE(list.AddFile("x/first.txt", Staged("first", "first"), 5, 0x20, 0));
  ASSERT_EQ(Update(list, out_ / "created.zip"), S_OK);
  EXPECT_EQ(test::RunTool(out_.Path(), {"7zz", "t", out_ / "created.zip"}).status, 0);
}

TEST_F(ArchiveFiles, ReadingRefusesWhatIsNoArchiveOrAFilledList) {
  test::WriteFile(out_ / "text.zip", "this is no archive at all");
  CArchiveObject list;
  handler_ = test::NewHandler();
  EXPECT_EQ(list.ReadArchive(handler_, out_ / "text.zip"), kBadFormat);
  // The archive is a good one, so the refusal is due to the empty handler. The call also makes
  // made.zip for the lines below.
  EXPECT_EQ(list.ReadArchive(ZipArchiveHandler(), Made7zz()), E_FAIL);
  Read(list, source_ / "made.zip");
  ZipArchiveHandler second = test::NewHandler();
  // Refused because the list already holds entries, even though the handler is new.
  EXPECT_EQ(list.ReadArchive(second, source_ / "made.zip"), E_FAIL);
}

// Extraction reads the archive, not the staged sources: deep.txt still gives its old content, and
// an entry that is only staged is answered like one that doesn't exist.
TEST_F(ArchiveFiles, ExtractGivesStoredDataAndNothingForNewEntries) {
  CArchiveObject list;
  Read(list, Made7zz());
  ASSERT_TRUE(list.AddFile("f/g/deep.txt", Staged("d", "staged"), 6, 0x20, 0));
  ASSERT_TRUE(list.AddFile("new.txt", Staged("n", "new"), 3, 0x20, 0));
  EXPECT_EQ(Extracted(list, "f/g/deep.txt"), "deep");
  for (const std::string path : {"new.txt", "absent.txt"})
    EXPECT_EQ(list.ExtractItem(handler_, "", path, out_ / "x"), kNotFound) << path;
  EXPECT_NE(list.ExtractItem(handler_, "", "f/g", out_ / "x"), S_OK);
}

}  // namespace
}  // namespace qv
