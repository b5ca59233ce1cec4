// A settings file that does not read is kept aside, never replaced by the
// defaults the application goes on with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "XMLTestSupport.h"
#include "settings/model/AppSettingsFile.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScratchHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Pairs a test name with a function that spoils a good file, so a new kind of damage needs one
// more entry in the list below and no new test body.
struct DamageCase {
  const char* name;
  // Makes the damaged file from a good one.
  std::function<std::string(const std::string& good)> damage;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in its messages;
// without it, it would dump the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// A scratch user and the shipped English texts.
struct ScratchUser {
  // Members are destroyed in reverse order, so the settings object goes first, while the global
  // texts and the scratch home still exist.
  test::ScratchHome home_;
  test::StagedApplicationFolder staged_;
  test::ScopedGlobalLocMaster english_{test::NewLocMaster()};
  CTTPtr<CAppSettings> settings_ = MakeNewObject<CAppSettings>();
};

class DamagedFilesTest : public ::testing::TestWithParam<DamageCase>, protected ScratchUser {};
class KeptFilesTest : public ::testing::Test, protected ScratchUser {};

// The kept copies of the file in its folder.
std::vector<fs::path> KeptCopies(const fs::path& file) {
  std::vector<fs::path> kept;
  // The iterator throws if the folder is missing and yields entries in no defined order, so
  // callers must create the folder first and not rely on the order of the result.
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
      kept.push_back(entry.path());
  return kept;
}

TEST_P(DamagedFilesTest, TheFileIsKeptAsideQuietlyAndTheDefaultsServe) {
  std::string path;
  ASSERT_EQ(AppSettingsFilePath(path), S_OK);
  // A real save gives the damage function a well-formed file to start from and creates the folder
  // that KeptCopies walks.
  ASSERT_TRUE(SaveAppSettingsFile(*settings_.Peek(), path));
  const std::string damaged = GetParam().damage(test::ReadFile(path));
  test::WriteFile(path, damaged);

  RecordingErrorBox box;
  CTTPtr<CAppSettings> loaded = MakeNewObject<CAppSettings>();
  ScopedErrorContext errors;
  EXPECT_FALSE(LoadAppSettingsFile(*loaded.Peek(), path));
  EXPECT_FALSE(errors.HasError());
  EXPECT_EQ(loaded->ToolbarCollection->ChildNodes().size(), 9u);
  const std::vector<fs::path> kept = KeptCopies(path);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::ReadFile(kept[0]), damaged);
  // The damaged file is moved, not copied: its bytes are found under the kept name and nothing is
  // left at the original path.
  EXPECT_FALSE(fs::exists(path));
  // A damaged document is dropped silently: the defaults serve.
  EXPECT_TRUE(box.shown.empty());

  // The next save must write a fresh file at the free path, leave the kept bytes as they were and
  // produce a file that loads again.
  ASSERT_TRUE(SaveAppSettingsFile(*loaded.Peek(), path));
  EXPECT_EQ(test::ReadFile(kept[0]), damaged);
  EXPECT_TRUE(LoadAppSettingsFile(*loaded.Peek(), path));
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedFilesTest,
    ::testing::Values(
        DamageCase{"Truncated",
                   [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        DamageCase{"Garbage",
                   [](const std::string&) { return std::string("\x1f\x8b garbage\0\xff", 13); }},
        DamageCase{"BadUtf8",
                   [](const std::string& good) {
                     std::string bad = good;
                     // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. If
                     // the marker were not found, insert would throw, so the case cannot pass on
                     // an undamaged file.
                     bad.insert(bad.find("<f "), "\xC3\x28");
                     return bad;
                   }},
        DamageCase{"Doctype",
                   [](const std::string& good) {
                     std::string bad = good;
                     // The insertion goes right behind the XML declaration, a place where XML
                     // permits a document type, so its position is not what makes the file
                     // unreadable.
                     bad.insert(bad.find("?>") + 2, "<!DOCTYPE Quelvar [<!ENTITY e \"x\">]>");
                     return bad;
                   }},
        DamageCase{"NoApplicationSettings",
                   [](const std::string&) {
                     // This document is well formed and holds a valid object, but a list instead
                     // of settings.
                     return WrittenText(DaValue(CSPtr(MakeNewObject<CUnivList>())));
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& param) {
      // gtest builds the full test name from this, so the names must be unique and made of
      // letters, digits and underscores.
      return std::string(param.param.name);
    });

// Two damaged files in one second are both kept.
TEST_F(KeptFilesTest, AKeptFileIsNeverReplaced) {
  std::string path;
  ASSERT_EQ(AppSettingsFilePath(path), S_OK);
  // Nothing has been saved in this test, so the folder has to be made before WriteFile can put a
  // file there.
  fs::create_directories(fs::path(path).parent_path());
  RecordingErrorBox box;
  for (const char* text : {"first", "second", "third"}) {
    // Each text is different, so a kept copy that was overwritten would show up as a missing text
    // in the final comparison.
    test::WriteFile(path, text);
    EXPECT_FALSE(LoadAppSettingsFile(*settings_.Peek(), path));
  }
  std::vector<std::string> texts;
  for (const fs::path& kept : KeptCopies(path)) texts.push_back(test::ReadFile(kept));
  // Sorting removes the dependence on directory order; the expected texts are already in
  // alphabetical order.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
}  // namespace qv
