/*
 * Checks the functions that pack one file into an archive of its own and unpack it again, together
 * with the properties that set encryption, level and method on a handler beforehand. Each test
 * packs the same generated text, looks at the archive with outside tools and compares the unpacked
 * file with the text. Refusals are checked too, such as empty handlers and archives that don't
 * hold exactly one entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "storage/zip/ZipFunc.h"
#include "tests/storage/zip/ZipTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using test::kBadFormat;
using test::kNotFound;
using test::kWrongPassword;

class ZipFunc : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    // The lines repeat after 977, so the text packs well and the levels differ in size, which the
    // level test relies on.
    for (int i = 0; i < 20'000; ++i) text += "line " + std::to_string(i % 977) + "\n";
    content_ = text;
    test::WriteFile(source_, content_);
  }
  // With an empty name the entry is called after the source file.
  HRESULT Pack(const ZipArchiveHandler& handler, const std::string& password,
               const std::string& name = {}) {
    return ZipFileToArchive(handler, password, name, source_, archive_, content_.size(), 0x20,
                            132'000'000'000'000'000);
  }
  // An archive with another number of entries gives a text such as "(2 entries)", which matches no
  // method and shows the count in the failure message.
  std::string Method() {
    const auto listing = test::ToolListing(archive_, "pw");
    return listing.size() == 1 ? listing[0].second.method
                               : "(" + std::to_string(listing.size()) + " entries)";
  }

  test::ScratchFolder folder_;
  std::string source_ = folder_ / "data.bin", archive_ = folder_ / "data.zip",
              target_ = folder_ / "out.bin", content_;
};

TEST_F(ZipFunc, PropertiesPickMethodLevelAndEncryption) {
  // The two refused cases list no method, but their handler must still pack and unpack.
  struct Case {
    uint32_t encryption, level, method;
    HRESULT answer;
    std::string listedMethod;  // what 7zz lists, up to a colon
  } cases[] = {
      {0, 2, 0, S_OK, "ZipCrypto Deflate"}, {1, 2, 1, S_OK, "AES-256 Deflate64"},
      {0, 3, 2, S_OK, "ZipCrypto BZip2"},   {1, 1, 3, S_OK, "AES-256 LZMA"},
      {0, 0, 0, S_OK, "ZipCrypto Deflate"}, {0, 9, 0, S_OK, "ZipCrypto Deflate"},
      {2, 2, 0, kZipPropertiesNotSet, ""},  {0, 2, 4, kZipPropertiesNotSet, ""},
  };
  std::map<std::string, uintmax_t> sizes;
  for (const Case& c : cases) {
    ZipArchiveHandler handler = test::NewHandler();
    // Names the case as encryption/level/method, so "0/9/0" is level index 9. It is also the key
    // to the sizes compared at the end.
    const std::string what = std::to_string(c.encryption) + "/" + std::to_string(c.level) + "/" +
                             std::to_string(c.method);
    EXPECT_EQ(SetZipArchiveProperties(handler, c.encryption, c.level, c.method), c.answer) << what;
    fs::remove(archive_);
    ASSERT_EQ(Pack(handler, "pw"), S_OK) << what;
    const std::string method = Method();
    if (!c.listedMethod.empty()) {
      // 7zz may add details after a colon, which are cut off here.
      EXPECT_EQ(method.substr(0, method.find(':')), c.listedMethod) << what;
    }
    ASSERT_EQ(UnzipFileFromArchive(handler, "pw", archive_, target_), S_OK) << what;
    EXPECT_EQ(test::ReadFile(target_), content_) << what;
    sizes[what] = fs::file_size(archive_);
  }
  // Level index 0 is the fastest level, 3 the best; an index past 3 is level 0.
  EXPECT_GT(sizes["0/0/0"], sizes["0/2/0"]);
  // The same size for index 9 as for index 0 shows that both pack at the same level.
  EXPECT_EQ(sizes["0/9/0"], sizes["0/0/0"]);
  EXPECT_EQ(SetZipArchiveProperties(ZipArchiveHandler(), 0, 0, 0), E_INVALIDARG);
}

// A single handler packs and unpacks several archives in turn, including after failed attempts.
TEST_F(ZipFunc, OneEntryArchiveFilesRoundTripAndPassTheTools) {
  ZipArchiveHandler handler = test::NewHandler();
  ASSERT_EQ(SetZipArchiveProperties(handler, 0, 2, 0), S_OK);
  ASSERT_EQ(Pack(handler, "pass word"), S_OK);
  const auto listing = test::ToolListing(archive_, "pass word");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].first, "data.bin");  // the source's leaf name by default
  EXPECT_EQ(listing[0].second.encrypted, "+");
  EXPECT_EQ(test::RunTool(folder_.Path(), {"7zz", "t", archive_}, "pass word\n").status, 0);
  const test::ToolRun unzip =
      test::RunTool(folder_.Path(), {"unzip", "-t", "-P", "pass word", archive_});
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  EXPECT_EQ(test::RunTool(folder_.Path(), {"zipinfo", "-v", archive_}).status, 0);

  ASSERT_EQ(UnzipFileFromArchive(handler, "pass word", archive_, target_), S_OK);
  EXPECT_EQ(test::ReadFile(target_), content_);
  fs::remove(target_);
  EXPECT_EQ(UnzipFileFromArchive(handler, "wrong", archive_, target_), kWrongPassword);
  // The target was removed beforehand, so this shows that the wrong password left no file.
  EXPECT_FALSE(fs::exists(target_));
  EXPECT_LT(UnzipFileFromArchive(handler, "", archive_, target_), 0);
  // The handler is closed after each: it opens the next archive as well.
  ASSERT_EQ(Pack(handler, "", "named.txt"), S_OK);
  EXPECT_EQ(test::ToolListing(archive_)[0].first, "named.txt");
  // A password given for an entry without encryption does no harm.
  ASSERT_EQ(UnzipFileFromArchive(handler, "any", archive_, target_), S_OK);
  EXPECT_EQ(test::ReadFile(target_), content_);
}

// An archive with two entries is answered like a file that is no archive, as there is no single
// entry to take.
TEST_F(ZipFunc, OneEntryOperationsRefuseWhatTheyCannotUse) {
  ZipArchiveHandler handler = test::NewHandler();
  EXPECT_EQ(Pack(ZipArchiveHandler(), ""), E_INVALIDARG);
  EXPECT_EQ(UnzipFileFromArchive(ZipArchiveHandler(), "", archive_, target_), E_INVALIDARG);
  EXPECT_EQ(UnzipFileFromArchive(handler, "", folder_ / "missing.zip", target_), kNotFound);
  test::WriteFile(folder_ / "second.bin", "second");
  const test::ToolRun made =
      test::RunTool(folder_.Path(), {"7zz", "a", "-tzip", "two.zip", "data.bin", "second.bin"});
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(UnzipFileFromArchive(handler, "", folder_ / "two.zip", target_), kBadFormat);
  test::WriteFile(folder_ / "text.zip", "no archive");
  EXPECT_EQ(UnzipFileFromArchive(handler, "", folder_ / "text.zip", target_), kBadFormat);
  // Checked once at the end for all the refusals above, since they share the target.
  EXPECT_FALSE(fs::exists(target_));
}

}  // namespace
}  // namespace qv
