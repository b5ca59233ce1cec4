/*
 * Drives the Corvanel backend through its public interfaces against a test server that each test
 * starts. Results are judged from four sides: the HRESULT, the published error, the files below
 * the server's root, and the bytes the server recorded. Start comes first and applies a test's
 * changes to the server and the location; the session is opened separately, so that session
 * members such as the dispatcher's host or the idle limit can still be set or removed in between.
 * Failures are provoked by options of the server, and counting logins shows whether a session was
 * kept or made anew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "attributes/AttributeHelpers.h"
#include "attributes/ItemCharacteristics.h"
#include "messages/MessageKeys.h"
#include "platform/ComObject.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "remote/corvanel/CorvanelPhysicalSystem.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/CorvanelTestServer.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace qv {
namespace {

using test::CorvanelLocation;
using test::CorvanelServerOptions;
using test::CorvanelTestServer;

// A policy whose versions always fail.
class FailingVersionPolicy final : public ComObject<ISyncVersionPolicy> {
 public:
  HRESULT Version(ISyncPhysicalSystem*, ISyncPathAttribute*) override {
    // The count proves that the backend asked the policy, so a failed deletion cannot have come
    // from somewhere else.
    ++calls;
    return ReportSyncError(E_FAIL, "the versioning folder is full", "test::version");
  }
  int calls = 0;
};

class CorvanelBackend : public testing::Test {
 protected:
  // The server with `change` made, and a backend logging in as "ann".
  bool Start(std::function<void(CorvanelServerOptions&)> change = {},
             std::function<void(CorvanelLocation&)> changeLocation = {}) {
    // The options start afresh on each call, but location_ keeps its values from an earlier Start.
    // A test that starts twice has to reset it or overwrite what it changed.
    CorvanelServerOptions options;
    options.user = "ann";
    options.password = "ann-password";
    if (change) change(options);
    server_ = std::make_unique<CorvanelTestServer>(options);
    if (!server_->Started()) return false;
    location_.port = static_cast<uint64_t>(server_->Port());
    location_.loginName = "ann";
    location_.password = "ann-password";
    // Runs after the port and login are filled in, so a test can override or clear them. Changing
    // the password here alone makes it differ from the server's.
    if (changeLocation) changeLocation(location_);
    system_ = test::MakeCorvanelBackend(location_);
    return system_ != nullptr;
  }

  HRESULT Open() { return system_->OpenSession(nullptr, nullptr); }

  // Builds the path leg by leg from the location's root: the first leg has a null parent and each
  // later one hangs below the one before. {"sub", "child"} ends as the path of "child", and an
  // empty list gives a null path.
  ComPtr<ISyncPathAttribute> Path(std::initializer_list<const char*> names) {
    ComPtr<ISyncPathAttribute> path;
    for (const char* name : names) {
      ComPtr<ISyncAttribute> value;
      MakeStringAttribute(CID(name), name, value);
      ComPtr<ISyncPathAttribute> child;
      EXPECT_EQ(system_->CreatePathAttribute(value.Get(), path.Get(), child.Out()), S_OK);
      path = child;
    }
    return path;
  }

  // Gives the place on the disk of a name below the server's root. The backend's own root is
  // "store" there, so its item "f" is "store/f" here.
  std::string OnServer(const std::string& name) const { return server_->Root() + "/" + name; }

  // How many logins the server saw.
  int Hellos() const {
    // A login is recognised by bytes 8 and 9 of a recorded '<' entry. The size is tested first, so
    // an entry of nine bytes or fewer is passed over and not read past its end.
    int hellos = 0;
    for (const auto& entry : server_->Record())
      if (entry.direction == '<' && entry.bytes.size() >= 10 && entry.bytes[8] == 0 &&
          entry.bytes[9] == 0x50)
        ++hellos;
    return hellos;
  }

  // The backend is declared last and so destroyed first, while the server it may still have a
  // session with is running.
  std::unique_ptr<CorvanelTestServer> server_;
  CorvanelLocation location_;
  ComPtr<ISyncPhysicalSystem> system_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and here that is the
// test's body, which must not go on without a server. The variadic parameter lets lambdas with
// commas in them through, and the do-while makes the whole a single statement.
#define START_OR_SKIP(...)                                                          \
  do {                                                                              \
    if (!Start(__VA_ARGS__))                                                        \
      GTEST_SKIP() << (server_ ? server_->SkipReason() : std::string("no server")); \
  } while (false)

TEST_F(CorvanelBackend, IsTypeEighteenAndOpensOnceWhenOpenTwice) {
  START_OR_SKIP();
  int32_t type = 0;
  EXPECT_EQ(system_->GetExplicitType(&type), S_OK);
  EXPECT_EQ(type, 18);
  ComPtr<ISyncItemCharacteristics> root;
  ASSERT_EQ(system_->OpenSession(root.Out(), nullptr), S_OK);
  ASSERT_TRUE(root);
  // Opening an open session succeeds and does nothing: the count below stays at one login.
  EXPECT_EQ(system_->OpenSession(nullptr, nullptr), S_OK);
  EXPECT_EQ(Hellos(), 1);
}

TEST_F(CorvanelBackend, AServerMessageAtLoginIsPublishedAsAStatus) {
  START_OR_SKIP([](auto& o) { o.verdictMessage = "Quota nearly used up"; });
  // The top bit of this HRESULT is clear, so it is a success code, though not S_OK. The login
  // worked and the session is open; the server's text comes along as a status.
  EXPECT_EQ(Open(), static_cast<HRESULT>(0x0804A000));
  EXPECT_EQ(test::PublishedDescription(), "Quota nearly used up");
  int32_t opened = 0;
  system_->IsSessionOpened(&opened);
  EXPECT_EQ(opened, 1);
}

TEST_F(CorvanelBackend, ARefusedLoginFailsWithoutShowingThePassword) {
  // The server is given a message as in the test before, but with a wrong password. The text now
  // becomes the description of an error and not of a status.
  START_OR_SKIP([](auto& o) { o.verdictMessage = "Wrong login"; },
                [](auto& l) { l.password = "not-ann-password"; });
  EXPECT_EQ(Open(), E_FAIL);
  const test::PublishedError error = test::TakePublishedError();
  EXPECT_EQ(error.label, "cv::connect");
  EXPECT_EQ(error.description, "Wrong login");
  EXPECT_EQ(error.description.find("not-ann-password"), std::string::npos);
}

TEST_F(CorvanelBackend, PathsAreServerPathsBelowTheRootAndShownWithTheScheme) {
  START_OR_SKIP();
  ASSERT_EQ(Open(), S_OK);
  ComPtr<ISyncAttribute> id, readable, rootText;
  ASSERT_EQ(system_->GetPathID(Path({"sub", "child"}).Get(), id.Out()), S_OK);
  EXPECT_EQ(test::TextOf(id.Get()), "/store/sub/child");
  ASSERT_EQ(system_->GetHumanReadablePath(Path({"child"}).Get(), readable.Out()), S_OK);
  EXPECT_EQ(test::TextOf(readable.Get()), "cv://store/child");
  ComPtr<ISyncPathAttribute> root;
  system_->GetSpecialPath(0, root.Out());
  ASSERT_EQ(system_->GetHumanReadablePath(root.Get(), rootText.Out()), S_OK);
  // The root itself is shown without a slash at its end.
  EXPECT_EQ(test::TextOf(rootText.Get()), "cv://store");
}

TEST_F(CorvanelBackend, MissingItemsAreErrorsForReadsAndSuccessForDeletionsAndListings) {
  START_OR_SKIP();
  ASSERT_EQ(Open(), S_OK);
  const auto missing = Path({"missing"});
  EXPECT_EQ(system_->ReadItem(missing.Get(), test::NewBuffer().Get()), E_FILE_NOT_FOUND);
  test::ScratchFolder local;
  EXPECT_EQ(system_->GetItem(missing.Get(), (local / "x").c_str()), E_FILE_NOT_FOUND);
  // The failed download must not leave an empty file under the target's name, where it would look
  // like a fetched item.
  EXPECT_TRUE(local.Names().empty());
  EXPECT_EQ(system_->DeleteItem(missing.Get(), nullptr), S_OK);
  EXPECT_EQ(system_->DeleteCollection(missing.Get()), S_OK);
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> first;
  // A missing collection lists like an empty one: success, no item, and a null handle, so there is
  // nothing to close. The SFTP backend reports the same case as E_PATH_NOT_FOUND.
  EXPECT_EQ(system_->FindFirstItem(missing.Get(), &handle, first.Out()), S_OK);
  EXPECT_FALSE(first);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(CorvanelBackend, AFailedVersionLeavesTheItem) {
  START_OR_SKIP();
  ASSERT_EQ(Open(), S_OK);
  const auto item = Path({"kept.txt"});
  ASSERT_EQ(system_->WriteItem(item.Get(), test::BufferOf("precious").Get()), S_OK);
  ComPtr<FailingVersionPolicy> policy(NewComObject<FailingVersionPolicy>());
  // The version has to be made before the item is deleted. When that fails, its result is returned
  // and the deletion is not carried out, because the only copy would be lost.
  EXPECT_EQ(system_->DeleteItem(item.Get(), policy.Get()), E_FAIL);
  EXPECT_EQ(policy->calls, 1);
  // Read from the server's disk and not through the backend, so the check does not depend on the
  // session.
  EXPECT_EQ(test::ReadFile(OnServer("store/kept.txt")), "precious");
}

TEST_F(CorvanelBackend, AStaleReplyDropsTheSessionAndTheNextOperationLogsInAnew) {
  // The server spoils the sequence number of one kind of reply. The write below is not affected;
  // the query for the item's characteristics is.
  START_OR_SKIP([](auto& o) { o.wrongSequenceOn = 0x0300; });
  ASSERT_EQ(Open(), S_OK);
  const auto item = Path({"f"});
  ASSERT_EQ(system_->WriteItem(item.Get(), test::BufferOf("x").Get()), S_OK);
  ComPtr<ISyncItemCharacteristics> found;
  EXPECT_EQ(system_->GetItemCharacteristics(item.Get(), found.Out()), E_FAIL);
  EXPECT_NE(test::PublishedDescription().find("Integrity violation"), std::string::npos);
  // The failed call only drops the session. It neither logs in again nor repeats itself, so the
  // count is still one and its caller sees the failure.
  EXPECT_EQ(Hellos(), 1);
  // The next call finds no session and logs in by itself, without another OpenSession from the
  // caller.
  EXPECT_EQ(system_->ReadItem(item.Get(), test::NewBuffer().Get()), S_OK);
  EXPECT_EQ(Hellos(), 2);
  const auto other = Path({"g"});
  // The new session is kept: a second operation on it must not add a third login.
  EXPECT_EQ(system_->WriteItem(other.Get(), test::BufferOf("y").Get()), S_OK);
  EXPECT_EQ(Hellos(), 2) << "one reconnect only";
}

TEST_F(CorvanelBackend, NamesThatCannotStandForAnItemAreReportedAndSkipped) {
  START_OR_SKIP([](auto& o) { o.oddNames = true; });
  ASSERT_EQ(Open(), S_OK);
  // Set up before the listing, since the left-out names are reported while the listing runs.
  test::ScopedTraceMessages trace;
  // Nothing has been written through the backend yet, so the test makes the location's folder on
  // the disk itself.
  std::filesystem::create_directories(OnServer("store"));
  test::WriteFile(OnServer("store/plain"), "p");
  ComPtr<ISyncPathAttribute> root;
  system_->GetSpecialPath(0, root.Out());
  std::set<std::string> names;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  ASSERT_EQ(system_->FindFirstItem(root.Get(), &handle, item.Out()), S_OK);
  // The listing ends with S_OK and a null item, so the item and not the result stops the loop. The
  // handle is closed only after that.
  while (item) {
    ComPtr<ISyncAttribute> name;
    item->GetElement(kItemFileName, name.Out());
    names.insert(test::TextOf(name.Get()));
    ASSERT_EQ(system_->FindNextItem(&handle, item.Out()), S_OK);
  }
  EXPECT_EQ(system_->FindCloseItem(handle), S_OK);
  EXPECT_EQ(names, std::set<std::string>{"plain"});
  // "", ".", "..", "a/b" and "x<NUL>y", each named in the trace.
  std::vector<std::string> reported;
  for (const DaValue& entry : ::ItemsOf(trace.Get())) {
    const std::string text = ::TextOf(InvokeGet(entry.GetPtr(), M_GetMessageText));
    // The fragment begins with the quote that closes the name, so it matches whatever the name is,
    // even an empty one.
    if (text.find("\" is left out: ") != std::string::npos) reported.push_back(text);
  }
  // There are five odd names, so five reports are expected: none is dropped silently and none is
  // reported twice.
  EXPECT_EQ(reported.size(), 5u) << testing::PrintToString(reported);
  EXPECT_NE(std::find_if(reported.begin(), reported.end(),
                         [](const std::string& text) { return text.starts_with("The entry \"a/b\""); }),
            reported.end());
}

// Each pair is the location's mode and the byte the server must receive: 0 is sent as 3, while 1
// and 3 go as they are.
TEST_F(CorvanelBackend, SecurityModesGoToTheHelloAsTheServerReadsThem) {
  for (const auto& [mode, sent] : {std::pair{0, 3}, std::pair{1, 1}, std::pair{3, 3}}) {
    SCOPED_TRACE(mode);
    // Each pass starts a server of its own, so record[0] below is the first message of this pass.
    START_OR_SKIP({}, [mode = mode](auto& l) { l.securityMode = static_cast<uint64_t>(mode); });
    ASSERT_EQ(Open(), S_OK);
    const auto record = server_->Record();
    ASSERT_FALSE(record.empty());
    // Three bytes are compared from offset 10 on: 0x10, the letter s, and the mode as a raw byte,
    // not a digit. For mode 0 the last one is the byte 3.
    EXPECT_EQ(record[0].bytes.substr(10, 3), std::string("\x10s") + static_cast<char>(sent));
  }
}

TEST_F(CorvanelBackend, TheDispatcherFindsTheServerOfAnAccount) {
  // The server and the session member set below must both use this one address, so it is chosen
  // before the start.
  const std::string dispatcher = test::RandomLoopbackAddress();
  START_OR_SKIP(
      [&](auto& o) {
        o.dispatcher = dispatcher;
        o.dispatcherId = "ann-account";
        o.dispatcherPassword = "dispatcher-secret";
      },
      [](auto& l) {
        l.locationMethod = 1;
        // Without a host name in the location, the server's address can come only from the
        // dispatcher. The account name and password have to match those given to the server above.
        l.hostName.clear();
        l.dispatcherName = "ann-account";
        l.dispatcherPassword = "dispatcher-secret";
      });
  ComPtr<ISyncAttribute> host;
  MakeStringAttribute(kSessionCorvanelDispatcherHost, dispatcher.c_str(), host);
  // The host is handed over as a member of the session and has to be there before the opening,
  // which is when the dispatcher is asked.
  QueryAs<ISyncAttributeMap>(system_)->SetElement(kSessionCorvanelDispatcherHost, host.Get());
  EXPECT_EQ(Open(), S_OK);
}

TEST_F(CorvanelBackend, TheDispatcherHostAndTheIdleLimitComeFromTheMachineSettings) {
  const test::ScratchFolder machine;
  // Points the machine hive at a scratch folder, so the test neither reads nor changes the real
  // settings. The folder is declared first and so outlives the variable that names it.
  const test::ScopedEnvironment hive("QUELVAR_REGISTRY_HKLM", machine.Path());
  const std::string dispatcher = test::RandomLoopbackAddress();
  RegKey settings;
  ASSERT_EQ(settings.Open(RegHive::LocalMachine, "Software\\Quelvar\\Corvanel",
                          RegOpenMode::ReadWrite),
            kRegOk);
  ASSERT_EQ(settings.SetString("DispatcherHost", dispatcher), kRegOk);
  // Both settings are written before the backend opens. This test sets no dispatcher member on the
  // session, so the host has to come from here.
  ASSERT_EQ(settings.SetDword("ReceiveIdleSeconds", 1), kRegOk);
  START_OR_SKIP(
      [&](auto& o) {
        o.dispatcher = dispatcher;
        o.dispatcherId = "ann-account";
        o.dispatcherPassword = "dispatcher-secret";
      },
      [](auto& l) {
        l.locationMethod = 1;
        l.hostName.clear();
        l.dispatcherName = "ann-account";
        l.dispatcherPassword = "dispatcher-secret";
      });
  // The test backend's own idle limit goes before the machine's.
  QueryAs<ISyncAttributeMap>(system_)->RemoveElementByKey(kSessionCorvanelIdleSeconds);
  // The opening through the dispatcher has to finish with the idle limit of one second in force as
  // well.
  EXPECT_EQ(Open(), S_OK);
  system_->CloseSession(1);

  // The machine's idle limit of one second ends an opening the server
  // leaves unanswered.
  location_ = CorvanelLocation{};
  // The location was reset above because Start keeps location_: the dispatcher's method and the
  // empty host name would otherwise carry over to this second server.
  START_OR_SKIP([](auto& o) { o.silent = true; });
  // Start made a new backend with an idle limit of its own, so the member has to be removed again
  // for the machine's setting to count.
  QueryAs<ISyncAttributeMap>(system_)->RemoveElementByKey(kSessionCorvanelIdleSeconds);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Open(), E_FAIL);
  // Eight seconds leave a slow machine room beyond the one-second limit and still fail a backend
  // that ignores the setting and waits much longer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  EXPECT_EQ(test::TakePublishedError().description, "client: server is terminated");
}

TEST_F(CorvanelBackend, WithoutADispatcherHostTheLocationDoesNotOpenAndNoPasswordIsShown) {
  const test::ScratchFolder machine;
  const test::ScopedEnvironment hive("QUELVAR_REGISTRY_HKLM", machine.Path());
  // The hive is an empty folder, so there is no DispatcherHost to find, and none is set on the
  // session. The location's host name is not cleared here, and it must not be used as a fallback.
  START_OR_SKIP({}, [](auto& l) {
    l.locationMethod = 1;
    l.dispatcherName = "ann-account";
    l.dispatcherPassword = "dispatcher-secret";
  });
  EXPECT_EQ(Open(), E_FAIL);
  const test::PublishedError error = test::TakePublishedError();
  EXPECT_EQ(error.label, "cv::init");
  EXPECT_EQ(error.description, "Could not create request to IP Dispatcher");
  // The failure comes before any server is contacted, so no login has been sent.
  EXPECT_EQ(Hellos(), 0);
}

TEST_F(CorvanelBackend, AServerRefusalIsReportedWithItsStatusText) {
  START_OR_SKIP([](auto& o) { o.denyFolders = true; });
  // The refusal concerns folders only, so the session still opens and the error below belongs to
  // CreateCollection.
  ASSERT_EQ(Open(), S_OK);
  ComPtr<ISyncItemCharacteristics> created;
  EXPECT_EQ(system_->CreateCollection(nullptr, Path({"folder"}).Get(), created.Out()), E_FAIL);
  const test::PublishedError error = test::TakePublishedError();
  EXPECT_EQ(error.label, "cv::rootfolder");
  EXPECT_EQ(error.description, "Permission denied: 5-4-13");
  // A refused creation hands out no item that a caller could take for the new folder.
  EXPECT_FALSE(created);
}

TEST_F(CorvanelBackend, ASilentServerFailsTheOpeningAfterTheIdleLimit) {
  START_OR_SKIP([](auto& o) { o.silent = true; });
  ComPtr<ISyncAttribute> idle;
  MakeNumberAttribute(kSessionCorvanelIdleSeconds, 1, idle);
  // Sets the idle limit on the session itself, where the test above takes it from the machine's
  // settings. It has to be in place before the opening, whose wait it ends.
  QueryAs<ISyncAttributeMap>(system_)->SetElement(kSessionCorvanelIdleSeconds, idle.Get());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Open(), E_FAIL);
  // The bound only has to show that the wait ends by itself; with a limit of one second, thirty
  // are ample on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(test::TakePublishedError().description, "client: server is terminated");
}

TEST_F(CorvanelBackend, ACopyFromAnotherStorageKeepsTheSourceTimeAndLeavesNoTemporaryFile) {
  START_OR_SKIP();
  ASSERT_EQ(Open(), S_OK);
  // The source: a second backend on the same server, below "source".
  auto source = test::MakeCorvanelBackend(location_, "source");
  ASSERT_TRUE(source);
  ASSERT_EQ(source->OpenSession(nullptr, nullptr), S_OK);
  ComPtr<ISyncAttribute> name;
  MakeStringAttribute(CID("a.txt"), "a.txt", name);
  ComPtr<ISyncPathAttribute> sourcePath;
  // The path is made by the source backend and not by the fixture's Path, which would build it
  // with the target's system.
  ASSERT_EQ(source->CreatePathAttribute(name.Get(), nullptr, sourcePath.Out()), S_OK);
  ASSERT_EQ(source->WriteItem(sourcePath.Get(), test::BufferOf("copied").Get()), S_OK);
  // A source time well before the server's clock.
  const uint64_t sourceTime = 116444736000000000ull + 1000ull * 10000000ull;
  ComPtr<ISyncItemCharacteristics> older;
  ASSERT_EQ(source->CreateSynchronizationItem(sourcePath.Get(), older.Out()), S_OK);
  // The cast relies on the backend's items being of this class; it gives access to the setter,
  // which the interface pointer does not offer here.
  auto* fileItem = static_cast<CSyncFileSystemItemCharacteristics*>(older.Get());
  // The size 6 is the length of "copied". The time is a FILETIME in units of 100 ns: the large
  // constant is the start of 1970, and 1000 times 10,000,000 units later is 00:16:40 on that day.
  ASSERT_EQ(fileItem->InitializeFileAttributes("a.txt", 6, sourceTime, 0x20), S_OK);

  // The temporary files go to a folder of this test's own.
  test::ScratchFolder temporary;
  test::ScopedEnvironment tmpdir("TMPDIR", temporary.Path());
  // Removed for the test, so that a runtime folder set on the machine cannot take the place of
  // TMPDIR.
  test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
  std::string userTemp;
  // Asked only after both variables are changed, so that it names a folder inside this test's
  // scratch folder.
  ASSERT_EQ(UserTempFolder(userTemp), S_OK);
  const auto target = Path({"copy.txt"});
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(
      system_->CopyItem(target.Get(), source.Get(), sourcePath.Get(), older.Get(), created.Out()),
      S_OK);
  EXPECT_EQ(test::ReadFile(OnServer("store/copy.txt")), "copied");
  uint64_t lastWrite = 0;
  ASSERT_EQ(GetLastModificationFileTime(created.Get(), &lastWrite), S_OK);
  // The time handed back is the one from the source's item. The time of writing would make the
  // copy look newer than its source to a later comparison.
  EXPECT_EQ(lastWrite, sourceTime);
  EXPECT_TRUE(std::filesystem::is_empty(userTemp));
}

}  // namespace
}  // namespace qv
