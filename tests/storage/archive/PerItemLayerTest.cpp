/*
 * Exercises the layer that keeps each file of a drive folder as a ZIP of its own, named after the
 * file with ._sa.zip added. The Layer fixture puts it over a scratch folder and opens a session,
 * which listing, packing and deleting then rely on. Put and Get go through the layer, while
 * WriteFile, Exists and SetModified reach around it into the store folder, so a test can arrange
 * or examine the plain and the packed form separately. Much of what is checked concerns files that
 * have both forms at once, where modification times decide which one counts.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "attributes/ItemId.h"
#include "platform/UserFolders.h"
#include "storage/StorageKinds.h"
#include "storage/archive/ArchivePerItem.h"
#include "storage/archive/PerItemCharacteristics.h"
#include "storage/locations/LocationKeys.h"
#include "tests/storage/local/archive/ArchiveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallDisk.h"

namespace qv {
namespace {

using test::LegSettings;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// The literal has its top bit set and does not fit a signed HRESULT without the cast; that bit
// also makes it a failure code.
constexpr HRESULT kInvalidPassword = static_cast<HRESULT>(0x80070056);
// A fixed time in the past. Tests add 3 seconds to make one form clearly newer and 1 second to
// stay within the margin where times do not decide.
constexpr int64_t kBaseTime = 1'700'000'000;

enum EncryptIndex : uint64_t { kZipCrypto = 0, kAes256 = 1 };

// A folder of a fixed drive seen through the per-item layer.
struct Layer {
  // The order of these members matters: store is built from scratch, and layer, declared last, is
  // released before the scratch folder goes.
  ScratchFolder scratch;
  std::string store = scratch / "store";
  ComPtr<ISyncStorage> layer;

  explicit Layer(const std::string& password = "", uint64_t encryption = kAes256) {
    mkdir(store.c_str(), 0755);
    Open(password, encryption);
  }
  // Can be called again on the same store, which puts a new layer with another password in place
  // of the old one. The drive must be given before OpenSession, and a layer accepts it only once,
  // so a new instance is needed for new settings.
  void Open(const std::string& password, uint64_t encryption) {
    LegSettings settings;
    settings.numbers = {{::SecurityLayerEncryptMethod, encryption}};
    // An empty password means that the setting is absent, not that it is present and empty.
    if (!password.empty()) settings.texts = {{::SecurityLayerPassword, password}};
    const auto drive = test::NewStorage(storage_type::kFixedDrive, store, settings);
    ASSERT_EQ(CSyncStorageArchivePerItem::CreateInstance(layer.Out()), S_OK);
    ASSERT_EQ(layer->InitializePhysicalSystem(drive.Get()), S_OK);
    ComPtr<ISyncItemCharacteristics> root;
    ASSERT_EQ(layer->OpenSession(root.Out(), nullptr), S_OK);
  }
  ComPtr<ISyncPathAttribute> Path(const std::string& relative) {
    return test::PathOf(layer.Get(), relative);
  }
  // Native name → (state, name of the stored form listed).
  std::map<std::string, std::pair<int32_t, std::string>> List() {
    std::map<std::string, std::pair<int32_t, std::string>> found;
    for (const auto& item : test::ListItems(layer.Get(), test::RootOf(layer.Get()).Get())) {
      // Stays -1 if the call below fails, so a missing state does not pass for a real one.
      int32_t state = -1;
      EXPECT_EQ(layer->GetSpecialStorageState(item.Get(), &state), S_OK);
      found[test::NameOf(item.Get())] = {state, test::LocationNameOf(item.Get())};
    }
    // This entry does not come from the files a test writes, so the expected maps leave it out.
    found.erase("_QUELVAR");
    return found;
  }
  // The source lies beside the store folder, not in it, so it never shows up in a listing. The
  // returned path is worked out from the naming rule, not asked of the layer, so tests that use it
  // also check where the archive lands.
  std::string Put(const std::string& name, const std::string& contents) {
    const std::string local = scratch / ("local-" + name);
    WriteFile(local, contents);
    EXPECT_EQ(layer->PutItem(local.c_str(), Path(name).Get()), S_OK);
    return store + "/" + name + "._sa.zip";
  }
  HRESULT Get(const std::string& name, std::string& contents) {
    const std::string local = scratch / ("got-" + name);
    const HRESULT hr = layer->GetItem(Path(name).Get(), local.c_str());
    // A failed call gives an empty text, so contents from an earlier Get cannot be mistaken for
    // this one's.
    contents = Succeeded(hr) ? ReadFile(local) : "";
    return hr;
  }
};

TEST(PerItemLayer, ListsNativeNamesWithTheirSpecialStates) {
  Layer fixture;
  const std::string& store = fixture.store;
  WriteFile(store + "/plain.txt", "p");
  // The content is no ZIP at all, yet the item is expected as an archive: listing goes by the name
  // and does not open the file.
  WriteFile(store + "/packed.txt._sa.zip", "z");
  WriteFile(store + "/x.zip", "not ours");
  // A folder whose name ends in the suffix keeps its full name as the native name, unlike a file.
  mkdir((store + "/x._sa.zip").c_str(), 0755);
  // Case matters: these are two files.
  WriteFile(store + "/a.txt", "plain");
  WriteFile(store + "/A.TXT._sa.zip", "archive");
  // Both forms, one clearly newer than the other.
  WriteFile(store + "/old.txt", "o");
  WriteFile(store + "/old.txt._sa.zip", "z");
  // Three seconds apart is beyond the two-second margin, so the newer form is the one listed: the
  // archive for old.txt, the plain file for new.txt.
  test::SetModified(store + "/old.txt", kBaseTime);
  test::SetModified(store + "/old.txt._sa.zip", kBaseTime + 3);
  WriteFile(store + "/new.txt", "n");
  WriteFile(store + "/new.txt._sa.zip", "z");
  test::SetModified(store + "/new.txt", kBaseTime + 3);
  test::SetModified(store + "/new.txt._sa.zip", kBaseTime);

  using Entry = std::pair<int32_t, std::string>;
  const std::map<std::string, Entry> expected = {
      {"plain.txt", {special_state::kOnlyPlain, "plain.txt"}},
      {"packed.txt", {special_state::kOnlyArchive, "packed.txt._sa.zip"}},
      {"x.zip", {special_state::kOnlyPlain, "x.zip"}},
      {"x._sa.zip", {special_state::kOnlyArchive, "x._sa.zip"}},
      {"a.txt", {special_state::kOnlyPlain, "a.txt"}},
      {"A.TXT", {special_state::kOnlyArchive, "A.TXT._sa.zip"}},
      {"old.txt", {special_state::kArchiveNewer, "old.txt._sa.zip"}},
      {"new.txt", {special_state::kPlainNewer, "new.txt"}},
  };
  EXPECT_EQ(fixture.List(), expected);
}

// The forms are one second apart, so their times decide nothing. The order in a folder is up to
// the file system, so the expected form is taken from a listing of the drive beneath the layer.
TEST(PerItemLayer, WithinTwoSecondsTheFormListedFirstWins) {
  Layer fixture;
  WriteFile(fixture.store + "/a.txt", "plain");
  WriteFile(fixture.store + "/a.txt._sa.zip", "archive");
  test::SetModified(fixture.store + "/a.txt", kBaseTime);
  test::SetModified(fixture.store + "/a.txt._sa.zip", kBaseTime + 1);
  ComPtr<ISyncPhysicalSystem> drive;
  ASSERT_EQ(fixture.layer->GetAggregatedSystem(drive.Out()), S_OK);
  const auto stored = test::ListItems(drive.Get(), test::RootOf(drive.Get()).Get());
  ASSERT_FALSE(stored.empty());
  std::string first = test::NameOf(stored.front().Get());
  if (first == "_QUELVAR") first = test::NameOf(stored.back().Get());

  const auto listed = fixture.List();
  ASSERT_EQ(listed.size(), 1u);
  const auto& [state, form] = listed.at("a.txt");
  EXPECT_EQ(form, first);
  // The state follows the chosen form and not the clock: if a.txt wins, it counts as the newer one
  // although the archive is a second later.
  EXPECT_EQ(state, first == "a.txt" ? special_state::kPlainNewer : special_state::kArchiveNewer);
}

// The id is computed from the name without the suffix, so a file keeps its identity when it is
// packed.
TEST(PerItemLayer, BothFormsShareTheItemIdOfTheNativeName) {
  Layer fixture;
  WriteFile(fixture.store + "/only.txt._sa.zip", "z");
  WriteFile(fixture.store + "/plain.txt", "p");
  CID archived, plain, expectedArchived, expectedPlain;
  for (const auto& item :
       test::ListItems(fixture.layer.Get(), test::RootOf(fixture.layer.Get()).Get())) {
    if (test::NameOf(item.Get()) == "only.txt") item->GetAttrubuteID(&archived);
    if (test::NameOf(item.Get()) == "plain.txt") item->GetAttrubuteID(&plain);
  }
  AttributeIDFromName("only.txt", &expectedArchived);
  AttributeIDFromName("plain.txt", &expectedPlain);
  EXPECT_EQ(archived, expectedArchived);
  EXPECT_EQ(plain, expectedPlain);
}

struct PackingCase {
  const char* name;
  uint64_t encryption;
  const char* password;
};
// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PackingCase& packing, std::ostream* out) { *out << packing.name; }

class PerItemPacking : public testing::TestWithParam<PackingCase> {};

TEST_P(PerItemPacking, PutPacksWhatOtherToolsOpenAndGetUnpacks) {
  const PackingCase& packing = GetParam();
  Layer fixture(packing.password, packing.encryption);
  // Put has to remove this earlier plain file, otherwise both forms would remain with different
  // contents.
  WriteFile(fixture.store + "/report.docx", "the old plain file");
  const std::string contents(5000, 'q');
  const std::string archive = fixture.Put("report.docx", contents);

  EXPECT_FALSE(test::Exists(fixture.store + "/report.docx")) << "the plain form goes";
  std::string got;
  ASSERT_EQ(fixture.Get("report.docx", got), S_OK);
  EXPECT_EQ(got, contents);

  const std::string password = packing.password;
  // The quotes keep a password with a space in it together as one shell argument.
  const std::string key = password.empty() ? "" : " -p'" + password + "'";
  ASSERT_TRUE(test::HasProgram("7zz"));
  // The entry is written to standard output and messages are dropped, so the result can be
  // compared with the contents byte for byte.
  EXPECT_EQ(test::ToolOutput("7zz x -so" + key + " '" + archive + "' report.docx 2>/dev/null"),
            contents);
  const std::string listing = test::ToolOutput("7zz l -slt" + key + " '" + archive + "'");
  EXPECT_NE(listing.find("Path = report.docx"), std::string::npos) << listing;
  // The case without a password also selects AES, but with no key there is nothing to encrypt, so
  // the method is not looked for.
  if (packing.encryption == kAes256 && !password.empty()) {
    EXPECT_NE(listing.find("AES-256"), std::string::npos) << listing;
  }
  // The common unzip program cannot open AES entries, so it serves as a second reader for the
  // older method only.
  if (packing.encryption == kZipCrypto) {
    const std::string unzipKey = password.empty() ? "" : " -P '" + password + "'";
    EXPECT_EQ(test::ToolOutput("unzip -p" + unzipKey + " '" + archive + "'"), contents);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, PerItemPacking,
                         testing::Values(PackingCase{"Aes256", kAes256, "s3cret pass"},
                                         PackingCase{"ZipCrypto", kZipCrypto, "s3cret pass"},
                                         PackingCase{"NoPassword", kAes256, ""}),
                         test::CaseName<PackingCase>);

TEST(PerItemLayer, AWrongPasswordNeverFallsBackToThePlainFile) {
  for (const uint64_t encryption : {kAes256, kZipCrypto}) {
    Layer fixture("right", encryption);
    fixture.Put("a.txt", "packed contents");
    // Written after Put, because Put removes the plain form. A layer that fell back to it would
    // return this text with S_OK.
    WriteFile(fixture.store + "/a.txt", "a plain decoy");
    fixture.Open("wrong", encryption);
    std::string got;
    // Clears any earlier error, so that the one taken below was published by this Get.
    SetErrorInfo(nullptr);
    EXPECT_EQ(fixture.Get("a.txt", got), kInvalidPassword) << encryption;
    EXPECT_EQ(got, "");
    const auto error = test::TakePublishedError();
    EXPECT_EQ(error.label, "esl::getarcitem::zip");
    for (const std::string& text : {error.label, error.description})
      EXPECT_EQ(text.find("right"), std::string::npos) << "no password in an error: " << text;
  }
}

// The plain form is read only because no archive exists; the password of the layer plays no part.
TEST(PerItemLayer, AFileKeptOnlyPlainIsReadThroughThePlainForm) {
  Layer fixture("pw");
  WriteFile(fixture.store + "/a.txt", "only plain");
  std::string got;
  ASSERT_EQ(fixture.Get("a.txt", got), S_OK);
  EXPECT_EQ(got, "only plain");
}

TEST(PerItemLayer, SpecialStatesAreResolved) {
  Layer fixture("pw");
  WriteFile(fixture.store + "/plain.txt", "convert me");
  WriteFile(fixture.store + "/both.txt", "older plain");
  fixture.Put("both.txt", "newer archive");
  // Put has just removed the plain file, so it is written again and then dated back, which makes
  // the archive the newer of the two forms.
  WriteFile(fixture.store + "/both.txt", "older plain");
  test::SetModified(fixture.store + "/both.txt", kBaseTime);

  for (const auto& item :
       test::ListItems(fixture.layer.Get(), test::RootOf(fixture.layer.Get()).Get())) {
    if (test::NameOf(item.Get()) == "_QUELVAR") continue;
    ComPtr<ISyncItemCharacteristics> result;
    EXPECT_EQ(fixture.layer->ProcessItemForSpecialState(item.Get(), nullptr, result.Out()), S_OK)
        << test::NameOf(item.Get());
  }
  // Both plain files are gone for different reasons: plain.txt was packed into a new archive,
  // while the older both.txt gave way to the archive it already had. The contents read back below
  // tell the two apart.
  EXPECT_FALSE(test::Exists(fixture.store + "/plain.txt"));
  EXPECT_FALSE(test::Exists(fixture.store + "/both.txt"));
  std::string got;
  ASSERT_EQ(fixture.Get("plain.txt", got), S_OK);
  EXPECT_EQ(got, "convert me");
  ASSERT_EQ(fixture.Get("both.txt", got), S_OK);
  EXPECT_EQ(got, "newer archive");
  EXPECT_EQ(fixture.List().at("plain.txt").first, special_state::kOnlyArchive);
}

TEST(PerItemLayer, DeletingCountsAMissingFormAsDeletedAndAnswersOneThatStays) {
  Layer fixture;
  WriteFile(fixture.store + "/plain.txt", "p");
  fixture.Put("packed.txt", "z");
  EXPECT_EQ(fixture.layer->DeleteItem(fixture.Path("plain.txt").Get(), nullptr), S_OK);
  EXPECT_EQ(fixture.layer->DeleteItem(fixture.Path("packed.txt").Get(), nullptr), S_OK);
  // Neither form of this file exists, and that still counts as deleted.
  EXPECT_EQ(fixture.layer->DeleteItem(fixture.Path("never.txt").Get(), nullptr), S_OK);
  EXPECT_TRUE(fixture.List().empty());

  // A form that cannot go: another file system is mounted on it.
  test::SmallDisk stuck(fixture.store + "/stuck.txt._sa.zip");
  // Mounting needs rights that a test run may lack. The checks above have already run by then, so
  // only the last one is skipped.
  if (!stuck.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  // A mount point cannot be removed while it is in use. The plain form is missing, which counts as
  // deleted, and that must not hide the failure of the other form.
  EXPECT_TRUE(Failed(fixture.layer->DeleteItem(fixture.Path("stuck.txt").Get(), nullptr)));
}

TEST(PerItemLayer, DisplayNamesFollowTheState) {
  Layer fixture;
  WriteFile(fixture.store + "/plain.txt", "p");
  WriteFile(fixture.store + "/packed.txt._sa.zip", "z");
  std::map<std::string, std::string> shown;
  for (const auto& item :
       test::ListItems(fixture.layer.Get(), test::RootOf(fixture.layer.Get()).Get())) {
    ComPtr<ISyncAttribute> name;
    // An item whose name cannot be had is left out of the map, and the comparison below then
    // fails.
    if (Succeeded(fixture.layer->GetStorageHumanReadableName(0, item.Get(), name.Out())))
      shown[test::NameOf(item.Get())] = test::TextOf(name.Get());
  }
  EXPECT_EQ(shown, (std::map<std::string, std::string>{{"plain.txt", "plain.txt"},
                                                       {"packed.txt", "packed.txt._sa.zip"}}));
}

TEST(PerItemLayer, SmallOperationsAnswerAsTheLayerDefinesThem) {
  Layer fixture;
  int32_t type = -1;
  EXPECT_EQ(fixture.layer->GetExplicitType(&type), S_OK);
  // The layer answers 0 for itself, while the effective type looks through it to the drive below.
  EXPECT_EQ(type, 0);
  EXPECT_EQ(GetEffectiveExplicitType(fixture.layer.Get()), storage_type::kFixedDrive);
  EXPECT_EQ(fixture.layer->MoveItem(fixture.Path("a").Get(), fixture.Path("b").Get()), E_NOTIMPL);
  ComPtr<ISyncPhysicalSystem> drive;
  fixture.layer->GetAggregatedSystem(drive.Out());
  // Even the drive it already has is refused a second time.
  EXPECT_EQ(fixture.layer->InitializePhysicalSystem(drive.Get()), E_FAIL) << "set once";
  WriteFile(fixture.store + "/a.txt", "p");
  const auto items = test::ListItems(fixture.layer.Get(), test::RootOf(fixture.layer.Get()).Get());
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(fixture.layer->SetSpecialStorageState(items.front().Get(), 4), E_FAIL);
  ASSERT_EQ(fixture.layer->SetSpecialStorageState(items.front().Get(), 0), S_OK);
  EXPECT_EQ(test::NumberOf(items.front().Get(), kStorageSpecialState), 0u);
  ComPtr<ISyncPathAttribute> archived;
  ComPtr<ISyncAttribute> name;
  MakeStringAttribute(NullCID, "r.docx", name);
  // With 1 as the first argument the path is made for the packed form, so r.docx gets the suffix.
  ASSERT_EQ(fixture.layer->CreateStoragePathAttribute(1, name.Get(), nullptr, archived.Out()),
            S_OK);
  ComPtr<ISyncAttribute> shown;
  archived->GetHumanReadableName(shown.Out());
  EXPECT_EQ(test::TextOf(shown.Get()), "r.docx._sa.zip");
  // Several calls above fail on purpose; an error they left must not reach a later test.
  SetErrorInfo(nullptr);
}

TEST(PerItemLayer, ThePackingFolderIsPrivateAndGoesWithTheSession) {
  ScratchFolder temp;
  // Set before the Layer is made, because its constructor opens the session and the packing folder
  // must land in this scratch folder.
  test::ScopedEnvironment tmpdir("TMPDIR", temp.Path());
  const test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
  Layer fixture("pw");
  std::string own;
  ASSERT_EQ(UserTempFolder(own), S_OK);
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(own)) {
    folders.push_back(entry.path().string());
    struct stat info {};
    // lstat looks at the entry itself, so a link to a private folder elsewhere would not pass.
    // Mode 0700 leaves access to the owner alone.
    ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << entry.path();
  }
  // The folder is there before anything is packed, and there is one for the session, not one for
  // each file.
  EXPECT_EQ(folders.size(), 1u);
  fixture.Put("a.txt", "packed");
  ASSERT_EQ(fixture.layer->CloseSession(1), S_OK);
  // Checked while the fixture is still alive, so it is CloseSession that must clear the folder,
  // not the release of the layer.
  EXPECT_TRUE(std::filesystem::is_empty(own));
}

}  // namespace
}  // namespace qv
