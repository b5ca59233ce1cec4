/*
 * Tests the lock file that keeps two jobs from using one storage at the same time: its byte
 * layout, who may take it, and what happens when it is malformed, unreadable, foreign or left
 * behind. The fixture gives each test a storage folder and builds clients whose session settings
 * switch locking on. Opening a session takes the lock, storing an item refreshes it when due, and
 * closing removes it if it is still the client's own. Two tests run a helper process that reports
 * through a journal file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/StorageTestSupport.h"
#include "TestBackend.h"
#include "attributes/AttributeHelpers.h"
#include "framework/system/ComputerIdentifier.h"
#include "platform/FileTime.h"
#include "platform/Process.h"
#include "platform/UserAccount.h"
#include "storage/StorageResults.h"
#include "storage/backend/MultiClientLock.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::CTestBackend;

const CID kThisJob("this job");
const CID kHolderJob("holder job");  // the helper program's

std::string UserName() {
  std::string name;
  return CurrentUserName(name) ? name : "undefined";
}

std::string IdBytes(const CID& id) {
  return std::string(reinterpret_cast<const char*>(id.Bytes().data()), 16);
}

uint32_t Computer() {
  uint32_t number = 0;
  return Succeeded(GetAdapterAddress(number)) ? number : 0;
}

class MultiClientLockTest : public testing::Test {
 protected:
  // Runs even when an assertion ended the test early, so the helpers in the list do not outlive
  // it. The waitpid after the kill collects the exit status, without which the dead process would
  // stay as a zombie.
  ~MultiClientLockTest() override {
    for (const ProcessId process : m_Started) {
      kill(process, SIGKILL);
      waitpid(process, nullptr, 0);
    }
  }

  // A backend on the storage with the session settings of a locking job.
  ComPtr<ISyncPhysicalSystem> Client(const CID& job = kThisJob, uint64_t check = 1,
                                     uint64_t most = 2) {
    auto system = test::NewTestBackend(m_Storage);
    const auto map = QueryAs<ISyncAttributeMap>(system);
    map->SetElement(kSessionAssociationID, test::NewID(job).Get());
    // A zero leaves the setting out instead of storing zero, which is how a test gets a session
    // that lacks an interval.
    if (check) map->SetElement(kSessionLockCheckInterval, test::NewNumber(check).Get());
    if (most) map->SetElement(kSessionLockMaxInterval, test::NewNumber(most).Get());
    return system;
  }

  std::string LockFile() const { return m_Storage + "/_QUELVAR/lock"; }
  std::string LockBytes() const { return test::ReadFile(LockFile()); }
  void WriteLock(const std::string& bytes) const {
    std::filesystem::create_directories(m_Storage + "/_QUELVAR");
    test::WriteFile(LockFile(), bytes);
  }

  // The helper program, holding a session on the storage.
  ProcessId StartHolder(const char* mode) {
    ProcessId process = 0;
    EXPECT_EQ(StartProcess({QUELVAR_LOCK_HOLDER, m_Storage, m_Journal, m_Stop, mode}, process), 0u);
    m_Started.push_back(process);
    // Waits until the helper reports that its session is open, so the lock is in place when the
    // caller goes on. The text must match exactly: a helper that reports another code makes this
    // run out of time after ten seconds.
    EXPECT_TRUE(Await([&] { return test::ReadFile(m_Journal) == "opened 00000000\n"; }))
        << test::ReadFile(m_Journal);
    return process;
  }
  static bool Await(const std::function<bool()>& done, std::chrono::milliseconds patience = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Has to stay ahead of the three paths below: they are built from it, and members are
  // initialised in the order they are declared.
  test::ScratchFolder m_Folder;
  std::string m_Storage = m_Folder / "storage";
  std::string m_Journal = m_Folder / "journal";
  std::string m_Stop = m_Folder / "stop";
  std::vector<ProcessId> m_Started;

  void SetUp() override { std::filesystem::create_directory(m_Storage); }
};

TEST_F(MultiClientLockTest, TheLockFileHoldsTheRecordWithAndWithoutAUserName) {
  // The expected bytes are the 16 of the ID, then the numbers with their lowest byte first:
  // 0x11223344 becomes 44 33 22 11, four zero bytes follow, and the time stamp fills bytes 24 to
  // 31. An empty user name adds nothing, not even a count, so this record has 32 bytes.
  LockRecord record{CID("job"), 0x11223344, 0, 0x0102030405060708, {}};
  const std::string expected =
      IdBytes(CID("job")) +
      std::string("\x44\x33\x22\x11\0\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01", 16);
  EXPECT_EQ(EncodeLockRecord(record), expected);

  record.userName = "J\xC3\xA9";  // "Jé": two units
  // The count is in UTF-16 units, each written as two bytes: 02, then 4A 00 and E9 00. The length
  // 5 is passed because the literal contains zero bytes.
  EXPECT_EQ(EncodeLockRecord(record), expected + std::string("\x02J\0\xE9\0", 5));

  // A name longer than the one-byte count holds is cut, never inside a pair.
  record.userName = std::string(254, 'a') + "\xF0\x9F\x98\x80";
  // The name has 256 units, 254 letters and a surrogate pair. A count of 255 would keep half the
  // pair, so 254 remain, and the record has 32 + 1 + 508 = 541 bytes.
  const std::string cut = EncodeLockRecord(record);
  ASSERT_EQ(cut.size(), 33u + 2 * 254);
  EXPECT_EQ(static_cast<uint8_t>(cut[32]), 254);

  // The session's own record: its job, this computer, now and this user.
  const auto system = Client();
  const uint64_t before = CurrentFileTime();
  ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
  LockRecord own{kThisJob, Computer(), 0, 0, UserName()};
  const std::string bytes = LockBytes();
  ASSERT_EQ(bytes.size(), EncodeLockRecord(own).size());
  uint64_t stamp = 0;
  std::memcpy(&stamp, bytes.data() + 24, 8);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, CurrentFileTime());
  // The moment of writing can't be predicted, so the stamp is first bounded by two clock readings
  // and then copied, which lets the whole record be compared.
  own.timeStamp = stamp;
  EXPECT_EQ(bytes, EncodeLockRecord(own));
  EXPECT_EQ(system->CloseSession(1), S_OK);
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
}

TEST_F(MultiClientLockTest, FilesAreReadAsTheirSizeSays) {
  const auto system = Client();
  ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
  ComPtr<ISyncPathAttribute> path;
  ASSERT_EQ(GetLockFilePath(system.Get(), path), S_OK);
  const std::string named = EncodeLockRecord({CID("other"), 7, 0, 99, "Zo\xC3\xAB"});
  // The record with the three-unit name has 32 + 1 + 6 = 39 bytes. Exactly 32 bytes, or a count of
  // zero, mean no name; 31 bytes are too few for a record and read as a missing file; one byte
  // beyond what the count announces is an error.
  struct Case {
    std::string bytes;
    HRESULT result;
    const char* user;
  } cases[] = {
      {named.substr(0, 32), S_OK, ""},
      {named, S_OK, "Zo\xC3\xAB"},
      {named.substr(0, 31), E_FILE_NOT_FOUND, ""},
      {named + "x", static_cast<HRESULT>(0x8007000A), ""},
      {named.substr(0, 32) + std::string(1, '\0'), S_OK, ""},
      // More than one block of the buffer: a file of over a mebibyte.
      {named + std::string(1 << 20, 'x'), static_cast<HRESULT>(0x80070009), ""},
  };
  for (const Case& c : cases) {
    WriteLock(c.bytes);
    LockRecord read;
    EXPECT_EQ(ReadLockFileData(system.Get(), path.Get(), read), c.result) << c.bytes.size();
    if (c.result == S_OK) {
      EXPECT_EQ(read.holder, CID("other"));
      EXPECT_EQ(read.computer, 7u);
      EXPECT_EQ(read.timeStamp, 99u);
      EXPECT_EQ(read.userName, c.user);
    }
  }
}

TEST_F(MultiClientLockTest, MalformedFilesFailTheOpeningWithTheirCodes) {
  const std::string named = EncodeLockRecord({CID("other"), 7, 0, 99, "someone"});
  struct Case {
    std::string bytes;
    HRESULT result;
  } cases[] = {
      {named + "x", static_cast<HRESULT>(0x8007000A)},
      {named + std::string(1 << 20, 'x'), static_cast<HRESULT>(0x80070009)},
      {named.substr(0, 20), S_OK},  // too short: no lock, taken
  };
  for (const Case& c : cases) {
    WriteLock(c.bytes);
    const auto system = Client();
    EXPECT_EQ(system->OpenSession(nullptr, nullptr), c.result) << c.bytes.size();
    int32_t opened = -1;
    system->IsSessionOpened(&opened);
    EXPECT_EQ(opened, c.result == S_OK ? 1 : 0);
    system->CloseSession(1);
  }
}

TEST_F(MultiClientLockTest, TheSameJobOnThisComputerGetsItsLockAtOnce) {
  // Only the job and the computer match the client. The other user name and the old time stamp
  // don't stop it, and the plain S_OK, not a status with a warning, sets this apart from taking
  // over a stale lock.
  WriteLock(EncodeLockRecord({kThisJob, Computer(), 0, 12345, "an earlier user"}));
  const auto system = Client();
  ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
  LockRecord read;
  ComPtr<ISyncPathAttribute> path;
  GetLockFilePath(system.Get(), path);
  ASSERT_EQ(ReadLockFileData(system.Get(), path.Get(), read), S_OK);
  EXPECT_EQ(read.userName, UserName());
  EXPECT_NE(read.timeStamp, 12345u);
}

TEST_F(MultiClientLockTest, WithoutBothIntervalsNoFileIsReadOrWritten) {
  for (auto [check, most] : {std::pair<uint64_t, uint64_t>{0, 2}, {1, 0}, {0, 0}}) {
    const auto system = Client(kThisJob, check, most);
    auto& backend = CTestBackend::Of(system.Get());
    backend.m_nReadFailure = E_FAIL;
    // Armed so that a first read would fail and lower the counter; finding 100 after the opening
    // shows that none was tried.
    backend.m_nFailingReads = 100;
    ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
    EXPECT_EQ(backend.m_nFailingReads, 100) << "nothing was read";
    EXPECT_FALSE(std::filesystem::exists(m_Storage + "/_QUELVAR"));
    EXPECT_EQ(system->CloseSession(1), S_OK);
  }
}

TEST_F(MultiClientLockTest, AnUnreadableLockOpensWithoutLockAndWarns) {
  const auto system = Client();
  auto& backend = CTestBackend::Of(system.Get());
  backend.m_nReadFailure = static_cast<HRESULT>(0x80070005);
  backend.m_nFailingReads = 100;
  const HRESULT opened = system->OpenSession(nullptr, nullptr);
  EXPECT_TRUE(IsStatusWithErrorInfo(opened)) << std::hex << opened;
  const auto warning = test::TakePublishedError();
  EXPECT_EQ(warning.key, CID("access_denied_multiclientlock"));
  EXPECT_EQ(warning.code, 0);
  int32_t isOpen = 0;
  system->IsSessionOpened(&isOpen);
  EXPECT_EQ(isOpen, 1);
}

TEST_F(MultiClientLockTest, AReadThatMeansNoFileTakesTheLock) {
  const auto system = Client();
  auto& backend = CTestBackend::Of(system.Get());
  backend.m_nReadFailure = static_cast<HRESULT>(0x80070035);  // bad network path
  backend.m_nFailingReads = 1;
  EXPECT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
  EXPECT_TRUE(std::filesystem::exists(LockFile()));
}

TEST_F(MultiClientLockTest, ProlongingWritesOnlyOverItsOwnRecordOrNoFile) {
  const auto system = Client();
  auto& backend = CTestBackend::Of(system.Get());
  ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
  test::WriteFile(m_Folder / "local", "contents");
  ComPtr<ISyncPathAttribute> item;
  ComPtr<ISyncAttribute> name;
  MakeStringAttribute(CID("item"), "item", name);
  system->CreatePathAttribute(name.Get(), nullptr, item.Out());
  // Sets back only the stamp in the backend's memory, in units of 100 ns; the file keeps its own.
  // The record still counts as the client's, so ownership doesn't depend on equal stamps.
  const auto age = [&] { backend.m_Lock.timeStamp -= 30'000'000; };  // 3 s: due for a refresh

  // A read that fails for another reason than a missing file: nothing is
  // written over what may be another client's lock, and nothing is changed.
  const std::string before = LockBytes();
  age();
  backend.m_nReadFailure = E_UNEXP_NET_ERR;
  backend.m_nFailingReads = 1;
  EXPECT_EQ(system->PutItem((m_Folder / "local").c_str(), item.Get()), E_UNEXP_NET_ERR);
  EXPECT_EQ(LockBytes(), before);
  EXPECT_FALSE(std::filesystem::exists(m_Storage + "/item"));

  // Its own record is refreshed, and the change goes on.
  ASSERT_EQ(system->PutItem((m_Folder / "local").c_str(), item.Get()), S_OK);
  // age() was not called again: the stamp set back for the failed attempt still made this one due.
  EXPECT_NE(LockBytes(), before);
  EXPECT_TRUE(std::filesystem::exists(m_Storage + "/item"));

  // A missing file is written anew.
  std::filesystem::remove(LockFile());
  age();
  ASSERT_EQ(system->PutItem((m_Folder / "local").c_str(), item.Get()), S_OK);
  EXPECT_TRUE(std::filesystem::exists(LockFile()));

  // Another holder's record stops the change, named with this client's user.
  const std::string foreign = EncodeLockRecord({CID("usurper"), 1, 0, 5, "usurper"});
  WriteLock(foreign);
  // Removed because the earlier calls stored it; only then does its absence below prove that the
  // refused call stored nothing.
  std::filesystem::remove(m_Storage + "/item");
  age();
  EXPECT_EQ(system->PutItem((m_Folder / "local").c_str(), item.Get()), kSyncLockedByOther);
  const auto error = test::TakePublishedError();
  EXPECT_EQ(error.key, CID("locked_multiclientlock"));
  EXPECT_EQ(error.code, kDescriptionAsParameter);
  EXPECT_EQ(error.description, UserName());
  EXPECT_EQ(LockBytes(), foreign);
  EXPECT_FALSE(std::filesystem::exists(m_Storage + "/item"));

  // Closing leaves another holder's file.
  EXPECT_EQ(system->CloseSession(1), S_OK);
  EXPECT_EQ(LockBytes(), foreign);
}

TEST_F(MultiClientLockTest, ASecondProcessIsKeptOutWhileTheHolderRefreshes) {
  StartHolder("refresh");
  const auto system = Client();
  // One object retries here, which is the way a stale lock is taken over in the next test. It is
  // refused throughout because the holder keeps refreshing its record, so the lock never stands
  // still long enough.
  const auto until = std::chrono::steady_clock::now() + 3500ms;  // beyond the maximum interval
  int attempts = 0;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(system->OpenSession(nullptr, nullptr), kSyncLockedByOther) << attempts;
    const auto error = test::TakePublishedError();
    EXPECT_EQ(error.key, CID("locked_multiclientlock"));
    EXPECT_EQ(error.description, UserName()) << "the holder's user";
    ++attempts;
    std::this_thread::sleep_for(250ms);
  }
  int32_t opened = 1;
  system->IsSessionOpened(&opened);
  EXPECT_EQ(opened, 0);

  test::WriteFile(m_Stop, "");
  EXPECT_TRUE(Await([&] {
    return test::ReadFile(m_Journal).find("closed 00000000") != std::string::npos;
  })) << test::ReadFile(m_Journal);
  EXPECT_FALSE(std::filesystem::exists(LockFile())) << "the holder removed its own lock";
  EXPECT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
}

TEST_F(MultiClientLockTest, AStaleLockIsTakenOverOnlyByTheSameBackendObject) {
  const ProcessId holder = StartHolder("hold");
  kill(holder, SIGKILL);  // dies without unlocking
  waitpid(holder, nullptr, 0);
  // The helper has been collected already. Left in the list, its number would be signalled again
  // by the fixture's destructor, when it may belong to another process.
  m_Started.clear();
  const std::string stale = LockBytes();
  ASSERT_GE(stale.size(), 32u);
  EXPECT_EQ(stale.substr(0, 16), IdBytes(kHolderJob));

  // A new object per attempt starts watching afresh and never takes over.
  const auto until = std::chrono::steady_clock::now() + 3000ms;
  // Three seconds is longer than the maximum interval, so a takeover here would show that the
  // waiting time is kept somewhere other than in the backend object.
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(Client()->OpenSession(nullptr, nullptr), kSyncLockedByOther);
    SetErrorInfo(nullptr);
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(LockBytes(), stale);

  // The same object, retried, takes the lock once it stood still long enough.
  const auto system = Client();
  const auto started = std::chrono::steady_clock::now();
  HRESULT result = kSyncLockedByOther;
  while (result == kSyncLockedByOther && std::chrono::steady_clock::now() < started + 10s) {
    std::this_thread::sleep_for(250ms);
    result = system->OpenSession(nullptr, nullptr);
    // Clears the error of a refusal only; the warning published with the takeover has to survive
    // for the reading below.
    if (result == kSyncLockedByOther) SetErrorInfo(nullptr);
  }
  // The watch begins with the first attempt, 250 ms after the start, so the takeover is due after
  // about 2.25 s. The bound of 1900 ms leaves some slack below the two-second interval.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
  ASSERT_TRUE(IsStatusWithErrorInfo(result)) << std::hex << result;
  const auto warning = test::TakePublishedError();
  EXPECT_EQ(warning.key, CID("relocked_multiclientlock"));
  EXPECT_EQ(warning.description, UserName());
  int32_t opened = 0;
  system->IsSessionOpened(&opened);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(LockBytes().substr(0, 16), IdBytes(kThisJob));
  EXPECT_EQ(system->CloseSession(1), S_OK);
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
}

}  // namespace
}  // namespace qv
