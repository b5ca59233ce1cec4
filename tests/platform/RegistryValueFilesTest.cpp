// Value files as they may be found on disk: any letter case in their type,
// texts with a NUL inside, files far too large to be values.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Registry.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// home_ is declared before key_, so the key goes first when a test ends, while its scratch home
// still stands.
class RegistryValueFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(key_.Open(RegHive::CurrentUser, "Software\\Quelvar", RegOpenMode::ReadWrite), kRegOk);
  }
  // The tests plant files here directly, past the key, as another program might.
  fs::path Folder() const { return fs::path(home_.Hive("HKCU")) / "Software" / "Quelvar"; }

  test::ScratchHome home_;
  RegKey key_;
};

TEST_F(RegistryValueFilesTest, TypesAreReadInAnyLetterCase) {
  test::WriteFile(Folder() / "Name.SZ", "text");
  // A DWORD file holds four little-endian bytes: 2A 00 00 00 is 42. The length is passed because a
  // plain literal would end at its first NUL.
  test::WriteFile(Folder() / "Count.DWord", std::string("\x2A\0\0\0", 4));
  std::string text;
  EXPECT_EQ(key_.QueryString("name", text), kRegOk);
  EXPECT_EQ(text, "text");
  uint32_t count = 0;
  EXPECT_EQ(key_.QueryDword("Count", count), kRegOk);
  EXPECT_EQ(count, 42u);
  std::vector<RegValueInfo> values;
  ASSERT_EQ(key_.EnumValues(values), kRegOk);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "Count");
  EXPECT_EQ(values[1].name, "Name");

  // The third spelling must hit the same value: the name keeps its case on disk, the type turns to
  // lower case, and the old file has to go, or one value would have two files.
  ASSERT_EQ(key_.SetString("NAME", "new"), kRegOk);
  EXPECT_FALSE(fs::exists(Folder() / "Name.SZ"));
  EXPECT_EQ(test::ReadFile(Folder() / "Name.sz"), "new");
}

TEST_F(RegistryValueFilesTest, TextsEndAtTheirFirstNul) {
  test::WriteFile(Folder() / "t.sz", std::string("ab\0cd", 5));
  std::string text;
  EXPECT_EQ(key_.QueryString("t", text), kRegOk);
  EXPECT_EQ(text, "ab");
  RegValue raw;
  ASSERT_EQ(key_.QueryValue("t", raw), kRegOk);
  // Raw data is UTF-16LE with its terminator: two letters and a NUL make six bytes.
  EXPECT_EQ(raw.data, (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0}));
}

TEST_F(RegistryValueFilesTest, ValuesTooLargeAreNeitherReadNorWritten) {
  const fs::path huge = Folder() / "huge.binary";
  test::WriteFile(huge, "");
  // One byte over the limit; line for line below, exactly the limit is still accepted.
  fs::resize_file(huge, kRegMaxValueBytes + 1);  // sparse: takes no room
  std::vector<uint8_t> bytes;
  EXPECT_EQ(key_.QueryBinary("huge", bytes), kRegValueTooLarge);
  EXPECT_TRUE(bytes.empty());

  const std::vector<uint8_t> tooMany(kRegMaxValueBytes + 1);
  EXPECT_EQ(key_.SetBinary("other", tooMany), kRegValueTooLarge);
  EXPECT_FALSE(fs::exists(Folder() / "other.binary"));
  EXPECT_EQ(key_.SetBinary("other", std::span(tooMany).first(kRegMaxValueBytes)), kRegOk);
  EXPECT_EQ(key_.QueryBinary("other", bytes), kRegOk);
  EXPECT_EQ(bytes.size(), kRegMaxValueBytes);
}

}  // namespace
}  // namespace qv
