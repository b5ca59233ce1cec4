/*
 * Checks where configuration buffers end up: in one file per key, in registry values, or in an
 * aggregated store that writes through the file store, then the reader and writer for whole files,
 * and last the settings state kept once per process. A key becomes a 32-digit hexadecimal name,
 * under which a store saves the buffer and later finds it. The tests look at the scratch folder
 * directly, because its registry keeps keys as folders and values as files. The file and
 * aggregated stores need InitConfigData before use, while the per-user registry store opens its
 * key on the first write.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "framework/core/Globals.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Registry.h"
#include "settings/documents/FileReaderWriter.h"
#include "settings/model/SettingsStateMaster.h"
#include "settings/stores/ConfigDataMasters.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScratchStores.h"
#include "tests/support/UnwrittenFifo.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The name under which the entry for CONFIG_KEY_LAST_UPDATE is expected, in both the file store
// and the registry store.
constexpr const char* kLastUpdateName = "4B5F4749464E4F43625453414C5F5945";

// Takes the length from the view. A buffer with zero bytes must therefore be passed as a
// std::string with an explicit length, since a bare literal would end at the first zero.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Creates the object through its class key instead of a constructor, so the registration of the
// class is tested along with it.
template <typename Store>
CTTPtr<Store> NewStore() {
  return CTTPtr<Store>(CreateObjectByClassKey(Store::ClassKey()));
}

// Returns bare names in a set, so comparing with an expected set also reveals leftover temporary
// files, whatever the order on disk.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Keeps the nine permission bits and drops the file type. If stat fails, the expectation is
// recorded and the result is 0, because the structure starts zeroed.
mode_t PermissionsOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Searches for part of a text, so a test can name the method or path it expects without repeating
// the whole message.
bool HasErrorWith(const ScopedErrorContext& context, const std::string& text) {
  for (const std::string& item : context.ErrorTexts())
    if (item.find(text) != std::string::npos) return true;
  return false;
}

class ConfigStoresTest : public ::testing::Test {
 protected:
  test::ScratchStores scratch_;
  ScopedErrorContext errors_;
};

TEST_F(ConfigStoresTest, EntriesAreNamedByTheKeysHexDigits) {
  // Entries are found again by this name alone, so a change in digits, case or byte order would
  // hide what was already saved.
  struct Case {
    CID key;
    const char* name;
  } cases[] = {
      {CONFIG_KEY_LAST_UPDATE, kLastUpdateName},
      {CONFIG_KEY_DEF_PROFILE, "4B5F4749464E4F43515F4645445F5945"},
      {CID(), "00000000000000000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigValueName(c.key), c.name);
}

TEST_F(ConfigStoresTest, FileStoreKeepsOneFileOfExactlyTheBufferPerKey) {
  CTTPtr<CCommonApplicationFileConfigDataMaster> store =
      NewStore<CCommonApplicationFileConfigDataMaster>();
  ASSERT_TRUE(store->InitConfigData(false));
  EXPECT_EQ(fs::path(store->Folder()), scratch_.FileStoreFolder());

  // The explicit length of 8 covers the five characters of "<?xml" and the three bytes after them,
  // the first of which is zero.
  const std::vector<uint8_t> first = Bytes(std::string("<?xml\0\x01\xff", 8)),
                             second = Bytes("second");
  ASSERT_TRUE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &first));
  // The second buffer is shorter than the first. Reading back exactly "second" shows that the file
  // is replaced, not overwritten in place with an old tail left behind.
  ASSERT_TRUE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &second));
  EXPECT_EQ(Listing(scratch_.FileStoreFolder()), std::set<std::string>{kLastUpdateName});
  const fs::path file = scratch_.FileStoreFolder() / kLastUpdateName;
  EXPECT_EQ(test::ReadFile(file), "second");
  EXPECT_EQ(PermissionsOf(file), 0600);

  std::vector<uint8_t> read;
  EXPECT_TRUE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));
  EXPECT_EQ(read, second);
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(ConfigStoresTest, FileStoreEdgeCases) {
  CTTPtr<CFileConfigDataMaster> store = NewStore<CFileConfigDataMaster>();
  ASSERT_TRUE(store->InitConfigData(true));
  const fs::path file = scratch_.FileStoreFolder() / kLastUpdateName;
  // Starts with content, so it becomes visible whether a successful read empties the buffer.
  std::vector<uint8_t> read = Bytes("stale");

  EXPECT_FALSE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));  // missing file
  const std::vector<uint8_t> empty;
  // The file store refuses an empty buffer quietly and creates no file, unlike the registry store
  // below, which reports success.
  EXPECT_FALSE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &empty));
  EXPECT_FALSE(fs::exists(file));

  fs::create_directories(scratch_.FileStoreFolder());
  std::ofstream(file).close();
  read = Bytes("stale");
  // An empty file that exists is a successful read of nothing, while a missing one is a failure;
  // the return value is what separates the two.
  EXPECT_TRUE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));
  EXPECT_TRUE(read.empty());

  std::ofstream(file) << "kept";
  EXPECT_FALSE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, nullptr));  // removes nothing
  EXPECT_EQ(test::ReadFile(file), "kept");
  EXPECT_FALSE(errors_.HasError());

  // Without InitConfigData the write fails with an error that names the method. The buffer is
  // empty by now, a case the initialised store refused without any report.
  CTTPtr<CFileConfigDataMaster> uninitialised = NewStore<CFileConfigDataMaster>();
  EXPECT_FALSE(uninitialised->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &read));
  EXPECT_TRUE(HasErrorWith(errors_, "CFileConfigDataMaster::WriteConfigBuf"));
}

TEST_F(ConfigStoresTest, RegistryStoreKeepsALengthAndABinaryValue) {
  // InitConfigData is not called here: the first write opens the key by itself.
  CTTPtr<CDefConfigDataMaster> store = NewStore<CDefConfigDataMaster>();
  const std::vector<uint8_t> buffer = Bytes(std::string("a\0b\xfe", 4));
  ASSERT_TRUE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &buffer));

  // The scratch registry shows a key as a folder and a value as a file, with the value type as the
  // file extension.
  const fs::path keyFolder = scratch_.Root() / "HKCU" / "Software" / "Quelvar";
  EXPECT_EQ(Listing(keyFolder),
            (std::set<std::string>{std::string("l") + kLastUpdateName + ".dword",
                                   std::string(kLastUpdateName) + ".binary"}));
  EXPECT_EQ(test::ReadFile(keyFolder / (std::string(kLastUpdateName) + ".binary")),
            std::string("a\0b\xfe", 4));
  // The length sits in a second value whose name has the prefix l. Four bytes of data give 04 00
  // 00 00, lowest byte first.
  EXPECT_EQ(test::ReadFile(keyFolder / (std::string("l") + kLastUpdateName + ".dword")),
            std::string("\4\0\0\0", 4));

  std::vector<uint8_t> read;
  EXPECT_TRUE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));
  EXPECT_EQ(read, buffer);

  // No buffer deletes the binary value only, and succeeds when it is already gone.
  for (int round = 0; round < 2; ++round)
    EXPECT_TRUE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, nullptr));
  EXPECT_EQ(Listing(keyFolder),
            std::set<std::string>{std::string("l") + kLastUpdateName + ".dword"});
  // The length value is still there, but without the binary value the read must fail.
  EXPECT_FALSE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));

  const std::vector<uint8_t> empty;
  // An empty buffer counts as success but stores nothing: the one entry left in the key is the
  // length from the earlier writes.
  EXPECT_TRUE(store->WriteConfigBuf(CONFIG_KEY_DEF_PROFILE, &empty));
  EXPECT_EQ(Listing(keyFolder).size(), 1u);
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(ConfigStoresTest, ReadOnlyInitialisationCreatesNothing) {
  CTTPtr<CDefConfigDataMaster> store = NewStore<CDefConfigDataMaster>();
  // With false the key is opened for reading and not created. A key that does not exist gives a
  // plain false without an error, and nothing appears on disk.
  EXPECT_FALSE(store->InitConfigData(false));
  EXPECT_TRUE(fs::is_empty(scratch_.Root()));
  EXPECT_FALSE(errors_.HasError());

  std::vector<uint8_t> read;
  // Reading after the failed initialisation is a different matter and does report an error.
  EXPECT_FALSE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));
  EXPECT_TRUE(HasErrorWith(errors_, "CRegistryConfigDataMaster::ReadConfigBuf"));
}

TEST_F(ConfigStoresTest, WritingReopensTheKeyWritableAndItStaysSo) {
  // The key has to exist beforehand, because a read-only initialisation would not create it.
  RegKey existing;
  ASSERT_EQ(existing.Open(RegHive::CurrentUser, "Software\\Quelvar", RegOpenMode::ReadWrite),
            kRegOk);
  CTTPtr<CDefConfigDataMaster> store = NewStore<CDefConfigDataMaster>();

  ASSERT_TRUE(store->InitConfigData(false));
  const CStdRegKey* readOnly = store->Key();
  EXPECT_FALSE(readOnly->IsWritable());
  const std::vector<uint8_t> buffer = Bytes("x");
  // The store holds a read-only key at this point, and the write itself reopens it for writing.
  // The pointer taken above is not used after this.
  ASSERT_TRUE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &buffer));
  EXPECT_TRUE(store->Key()->IsWritable());
  EXPECT_TRUE(store->InitConfigData(true));
  EXPECT_TRUE(store->Key()->IsWritable());

  // Asking for read-only access again does take the write permission away, and the key stays open
  // with its data readable.
  ASSERT_TRUE(store->InitConfigData(false));
  EXPECT_FALSE(store->Key()->IsWritable());
  EXPECT_TRUE(store->Key()->IsOpen());
  std::vector<uint8_t> read;
  EXPECT_TRUE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));
  EXPECT_EQ(read, buffer);
}

TEST_F(ConfigStoresTest, AdminStoreReadsPlainValuesAndFailsSilentlyWhereItCannotWrite) {
  RegKey policy;
  ASSERT_EQ(policy.Open(RegHive::LocalMachine, "Software\\Quelvar", RegOpenMode::ReadWrite),
            kRegOk);
  ASSERT_EQ(policy.SetString("excluded_devices", "zip"), kRegOk);
  CTTPtr<CAdminConfigDataMaster> store = NewStore<CAdminConfigDataMaster>();
  ASSERT_TRUE(store->InitConfigData(false));
  std::vector<uint8_t> read;
  ASSERT_TRUE(store->ReadConfigValue("excluded_devices", read));
  // Strings are kept as UTF-16, low byte first, with a terminator: three letters and the end mark
  // make four units, or eight bytes.
  EXPECT_EQ(read, (std::vector<uint8_t>{'z', 0, 'i', 0, 'p', 0, 0, 0}));

  // With the hive unwritable, both initialising for writing and writing return false, and neither
  // leaves an error behind.
  scratch_.MakeHiveUnwritable("HKLM");
  CTTPtr<CAdminConfigDataMaster> unwritable = NewStore<CAdminConfigDataMaster>();
  EXPECT_FALSE(unwritable->InitConfigData(true));
  EXPECT_FALSE(unwritable->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &read));
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(ConfigStoresTest, AggregatedStoreUsesTheAllUsersFileStore) {
  struct Case {
    bool userKeyExists;
    size_t members;
  } cases[] = {{false, 1}, {true, 2}};
  // The order of the cases matters: the user key made in the second round stays, so the round
  // without a key has to run first.
  for (const Case& c : cases) {
    if (c.userKeyExists) {
      RegKey user;
      ASSERT_EQ(user.Open(RegHive::CurrentUser, "Software\\Quelvar", RegOpenMode::ReadWrite),
                kRegOk);
    }
    CTTPtr<CAggregatedConfigDataMaster> store = NewStore<CAggregatedConfigDataMaster>();
    ASSERT_TRUE(store->InitConfigData(false));
    ASSERT_EQ(store->Members().size(), c.members);
    EXPECT_EQ(store->PrimaryStore()->GetClassKey(),
              CCommonApplicationFileConfigDataMaster::ClassKey());
    // The primary store is the first member in both rounds; an existing user key adds a second
    // member and does not take its place.
    EXPECT_EQ(store->Members()[0].Get(), store->PrimaryStore());

    // The text differs per round, so the file left by the first round cannot satisfy the second.
    const std::vector<uint8_t> buffer = Bytes(c.userKeyExists ? "with key" : "without key");
    ASSERT_TRUE(store->WriteConfigBuf(CONFIG_KEY_DEF_PROFILE, &buffer));
    EXPECT_EQ(test::ReadFile(scratch_.FileStoreFolder() / "4B5F4749464E4F43515F4645445F5945"),
              c.userKeyExists ? "with key" : "without key");
    std::vector<uint8_t> read;
    EXPECT_TRUE(store->ReadConfigBuf(CONFIG_KEY_DEF_PROFILE, read));
    EXPECT_EQ(read, buffer);
  }
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(ConfigStoresTest, AggregatedStoreIsAGlobalObjectAndNeedsInitialising) {
  const CID key = CAggregatedConfigDataMaster::ClassKey();
  CTTPtr<CAggregatedConfigDataMaster> store(GetGlobalObject(key, key).GetSPtr());
  ASSERT_NE(store.Peek(), nullptr);
  EXPECT_EQ(store->GetClassKey(), key);

  std::vector<uint8_t> read;
  // The global object is handed out uninitialised, so both calls fail and each reports under its
  // own name.
  EXPECT_FALSE(store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, read));
  EXPECT_FALSE(store->WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &read));
  EXPECT_TRUE(HasErrorWith(errors_, "CAggregatedConfigDataMaster::ReadConfigBuf"));
  EXPECT_TRUE(HasErrorWith(errors_, "CAggregatedConfigDataMaster::WriteConfigBuf"));
  // Empties the global slot, so that later tests in the same process do not get this instance.
  SetGlobalObject(key, DaValue());
}

// ---- The whole-file reader and writer ----

// With the English texts, which carry the details of the messages.
class FileReaderWriterTest : public ConfigStoresTest {
 protected:
  // The order of these members counts: english_ is given master_ and so must come after it, and it
  // is destroyed first.
  test::StagedApplicationFolder staged_;
  CTTPtr<CLocMaster> master_ = test::NewLocMaster();
  test::ScopedGlobalLocMaster english_{master_};
  CTTPtr<CFileReaderWriter> readerWriter_ = NewStore<CFileReaderWriter>();
};

TEST_F(FileReaderWriterTest, ReplacesAFileKeepingItsPermissions) {
  const fs::path file = scratch_.Root() / "settings.xml";
  ASSERT_TRUE(readerWriter_->SaveBufToFile(file, Bytes("one")));
  EXPECT_EQ(PermissionsOf(file), 0600);
  // The first save created the file as 0600. The change to 0644 lets the second save show that it
  // keeps existing permissions instead of applying the default again.
  fs::permissions(file, fs::perms(0644));
  ASSERT_TRUE(readerWriter_->SaveBufToFile(file, Bytes("two")));
  EXPECT_EQ(test::ReadFile(file), "two");
  EXPECT_EQ(PermissionsOf(file), 0644);
  // A single entry in the folder shows that replacing the file leaves no temporary file beside it.
  EXPECT_EQ(Listing(scratch_.Root()), std::set<std::string>{"settings.xml"});

  std::vector<uint8_t> read;
  ASSERT_TRUE(readerWriter_->LoadBufFromFile(file, read));
  EXPECT_EQ(read, Bytes("two"));
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(FileReaderWriterTest, AFailedWriteLeavesTheOldFileIntact) {
  const fs::path file = scratch_.Root() / "default profile.xml";
  std::ofstream(file) << "old profile";
  // One mebibyte, far above the limit of 4096 bytes set below, so the write cannot complete.
  const std::vector<uint8_t> large(1 << 20, 'x');

  // A file-size limit makes the write fail the way a full disk does.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignoring it turns the
  // event into an ordinary write error.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved_ok = readerWriter_->SaveBufToFile(file, large);
  // The limit applies to the whole process, so it is lifted before any check runs or the test
  // framework writes more output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(test::ReadFile(file), "old profile");
  // The partly written data must be gone too, not just kept out of the old file.
  EXPECT_EQ(Listing(scratch_.Root()), std::set<std::string>{"default profile.xml"});
  EXPECT_TRUE(HasErrorWith(errors_, "could not be written"));
  EXPECT_TRUE(HasErrorWith(errors_, file.string()));
  EXPECT_EQ(errors_.ErrorTexts().size(), 1u);
}

// A FIFO, device or socket where a settings file belongs is never waited on
// nor read, and the message names it.
TEST_F(FileReaderWriterTest, ASpecialFileInAFilesPlaceIsRefusedByName) {
  const fs::path fifo = scratch_.Root() / "default settings.xml";
  std::vector<uint8_t> read = Bytes("stale");
  // Starts as true, so a load that never finishes cannot look like a refusal.
  bool loaded = true;
  // Opening a FIFO for reading normally waits until someone opens it for writing. The helper
  // checks that the load returns without that.
  EXPECT_TRUE(test::EndsBeforeAWriterComes(
      fifo, [&] { loaded = readerWriter_->LoadBufFromFile(fifo, read); }));
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(HasErrorWith(errors_, "\"" + fifo.string() + "\" is not a regular file"));
  // Drops the first message, so the next check can be met only by the one about /dev/null.
  errors_.ReleaseError();
  EXPECT_FALSE(readerWriter_->LoadBufFromFile("/dev/null", read));
  EXPECT_TRUE(HasErrorWith(errors_, "\"/dev/null\" is not a regular file"));
}

TEST_F(FileReaderWriterTest, RefusalsThatReportNothing) {
  const fs::path missingFolder = scratch_.Root() / "missing" / "file";
  std::vector<uint8_t> read = Bytes("stale");
  // Empty paths, an empty buffer, a missing file and a folder in place of a file all give a plain
  // false, unlike the special files above, which are reported.
  EXPECT_FALSE(readerWriter_->SaveBufToFile("", Bytes("x")));
  EXPECT_FALSE(readerWriter_->SaveBufToFile(scratch_.Root() / "empty", {}));
  EXPECT_FALSE(readerWriter_->LoadBufFromFile("", read));
  EXPECT_FALSE(readerWriter_->LoadBufFromFile(missingFolder, read));
  EXPECT_FALSE(readerWriter_->LoadBufFromFile(scratch_.Root(), read));
  EXPECT_TRUE(fs::is_empty(scratch_.Root()));
  EXPECT_FALSE(errors_.HasError());
}

// A save that cannot even begin says why, and where.
TEST_F(FileReaderWriterTest, SavesThatCannotBeginAreReportedWithThePath) {
  // A plain file used as a parent folder below. The three paths thus cover a missing parent, a
  // target that is itself a folder, and a parent that is no folder.
  std::ofstream(scratch_.Root() / "plain") << "x";
  for (const fs::path& path : {scratch_.Root() / "missing" / "file", scratch_.Root(),
                               scratch_.Root() / "plain" / "file"}) {
    ScopedErrorContext errors;
    EXPECT_FALSE(readerWriter_->SaveBufToFile(path, Bytes("x")));
    EXPECT_TRUE(HasErrorWith(errors, path.string())) << path;
    // The message ends with the result code in hexadecimal. Codes made from Win32 errors start
    // with 8007, and the check leaves the last two digits open because they differ by cause.
    EXPECT_TRUE(HasErrorWith(errors, "(800700")) << path;
  }
  EXPECT_EQ(Listing(scratch_.Root()), std::set<std::string>{"plain"});
}

TEST_F(FileReaderWriterTest, CreatesFoldersForTheOwnerOnly) {
  const fs::path folder = scratch_.Root() / "a" / "b";
  EXPECT_EQ(CreateFolderWithParents(folder), S_OK);
  // Calling again for a folder that exists is a success, so callers need not check first.
  EXPECT_EQ(CreateFolderWithParents(folder), S_OK);
  // The parent created on the way gets the same owner-only permissions as the folder that was
  // asked for.
  EXPECT_EQ(PermissionsOf(scratch_.Root() / "a"), 0700);
  EXPECT_EQ(PermissionsOf(folder), 0700);
  std::ofstream(folder / "file") << "x";
  // An existing file at the path does not count as a folder, and neither can a folder be made
  // below it.
  EXPECT_TRUE(Failed(CreateFolderWithParents(folder / "file")));
  EXPECT_TRUE(Failed(CreateFolderWithParents(folder / "file" / "below")));
}

// ---- Settings state ----

class SettingsStateTest : public ::testing::Test {
 protected:
  // The state lives in a global object, so it is cleared after the test to keep it from reaching
  // others in the process.
  void TearDown() override { SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue()); }
};

TEST_F(SettingsStateTest, TheFirstStateOfTheRunHolds) {
  struct Case {
    std::vector<int32_t> states;
    bool administered;
  } cases[] = {
      {{}, false},
      {{kSettingsStateNoProfile}, false},
      {{kSettingsStateUserProfile}, false},
      {{kSettingsStateAdministered}, true},
      {{kSettingsStateAdministered, kSettingsStateNoProfile}, true},
      {{kSettingsStateUserProfile, kSettingsStateAdministered}, false},
  };
  for (const Case& c : cases) {
    // Each case needs an empty slot, because the first state set is the one that holds.
    // Administered followed by no profile stays administered, while a user profile followed by
    // administered does not become so.
    SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());
    for (const int32_t state : c.states) SetSettingsState(state);
    EXPECT_EQ(AreSettingsAdministrated(), c.administered) << c.states.size();
  }
}

}  // namespace
}  // namespace qv
