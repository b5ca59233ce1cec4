// Requests as the console sends them, answered by the server over stand-in
// credentials and monitors, and one server on a real socket for what hostile
// clients send.
#include "service/RequestServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "service/FieldRecord.h"
#include "service/ServicePaths.h"
#include "tests/service/FakeMonitors.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

// The fake accounts' uids. Their decimal text serves as the sid, under which the event manager
// also files a user's events.
constexpr uint32_t kAlice = 1000;
constexpr uint32_t kBob = 1001;
constexpr uint32_t kLogonFailure = 1326;

// Accounts and their system passwords; what the service stores, kept apart.
class FakeCredentials final : public UserCredentials {
 public:
  uint32_t AccountNameToSid(const std::u16string& name, std::string& sid) override {
    const auto account = accounts.find(name);
    if (account == accounts.end()) return kNotAUserAccount;
    // Uid 1000 becomes "1000", the same text the tests build from a caller's uid to look up
    // events.
    sid = std::to_string(account->second);
    return 0;
  }
  uint32_t VerifyLogon(const std::u16string& name, const std::u16string& password) override {
    // Counted before the check, failures included, so a test can prove that a request was turned
    // away before the system saw a password.
    ++logons;
    const auto found = system.find(name);
    return found != system.end() && found->second == password ? 0 : kLogonFailure;
  }
  uint32_t CheckCredentials(const std::u16string& name, const std::u16string& password,
                            std::string& sid) override {
    // The account comes first, so an unknown name gives kNotAUserAccount rather than
    // kNoStoredCredentials. The sid is filled in even when the password then differs.
    if (const uint32_t result = AccountNameToSid(name, sid)) return result;
    const auto found = stored.find(name);
    if (found == stored.end()) return kNoStoredCredentials;
    return found->second == password ? 0 : kPasswordDiffers;
  }
  uint32_t StoreCredentials(const std::u16string& name, const std::u16string& password,
                            bool replace) override {
    const auto found = stored.find(name);
    // Storing the same password again succeeds; only a different one needs replace.
    if (found != stored.end() && found->second != password && !replace) return 5;
    stored[name] = password;
    return 0;
  }
  uint32_t DeleteCredentials(const std::u16string& name) override {
    return stored.erase(name) ? 0 : kNoStoredCredentials;
  }

  std::map<std::u16string, uint32_t> accounts{{u"alice", kAlice}, {u"bob", kBob}};
  std::map<std::u16string, std::u16string> system{{u"alice", u"wonder"},
                                                   {u"bob", u"builder"}};
  std::map<std::u16string, std::u16string> stored;
  int logons = 0;
};

// A field without a value is left out of the record altogether, which is not the same as sending
// an empty string.
struct Fields {
  std::optional<std::u16string> login, password, oldPassword, path;
  std::optional<int64_t> id;
  std::optional<PeriodValue> period;
};

std::vector<uint8_t> Request(uint16_t code, const Fields& fields) {
  StringOption login{u"-l"}, password{u"-p"}, oldPassword{u"-op"}, path{u"-path"};
  StringListOption jobs{u"-j"};
  Int64Option id{u"-id"};
  PeriodOption period{u"-period"};
  if (fields.login) login.Set(*fields.login);
  if (fields.password) password.Set(*fields.password);
  if (fields.oldPassword) oldPassword.Set(*fields.oldPassword);
  if (fields.path) path.Set(*fields.path);
  if (fields.id) id.Set(*fields.id);
  // A period marks a request for an event, so it brings a job list along and the tests need not
  // name one.
  if (fields.period) {
    period.Set(*fields.period);
    jobs.Set({u"Job"});
  }
  std::vector<uint8_t> record(GetSharedPageSize());
  // The record is built in a full page and then cut to the length BuildFieldRecord returns.
  record.resize(BuildFieldRecord(code, record.data(), record.size(),
                                 {&login, &password, &oldPassword, &jobs, &path, &period, &id}));
  return record;
}

struct Reply {
  uint16_t code = 0;
  std::optional<int64_t> result;
  std::vector<int64_t> ids;
};

Reply Read(const std::vector<uint8_t>& bytes) {
  Reply reply;
  // The code is read from the record first because parsing takes the expected code as an argument.
  // A reply without "-res" leaves the result empty, which differs from a result of 0.
  reply.code = GetFieldRecordCode(bytes.data(), bytes.size());
  Int64Option result{u"-res"};
  Int64ListOption ids{u"-id"};
  ParseFieldRecord(bytes.data(), bytes.size(), reply.code, {&result, &ids});
  if (result.HasValue()) reply.result = result.Value();
  reply.ids = ids.Values();
  return reply;
}

Fields Login(std::optional<std::u16string> login, std::optional<std::u16string> password,
             std::optional<std::u16string> oldPassword = std::nullopt) {
  Fields fields;
  fields.login = std::move(login);
  fields.password = std::move(password);
  fields.oldPassword = std::move(oldPassword);
  return fields;
}

const Fields kAliceLogin = Login(u"alice", u"wonder");

class RequestServerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EventManager::Start({&timers_, nullptr, &folders_, &starts_}, events_), 0u);
    ASSERT_EQ(IpcChannel::Create(IpcChannel::Side::kServer, channel_, scratch_ / "socket"), 0u);
    // The server comes last because it is built on the channel and the event manager. It is not
    // running yet: a test passes it records through Send or starts Run on a thread.
    server_.emplace(*channel_, *events_, credentials_);
  }

  std::vector<uint8_t> Send(uint16_t code, const Fields& fields, uint32_t caller = kAlice) {
    std::vector<uint8_t> buffer = Request(code, fields);
    const size_t length = buffer.size();
    buffer.resize(GetSharedPageSize());
    // The reply overwrites the request in the same buffer, hence the full page, and the return
    // value is the reply's length. No socket is involved, so a test can pose as any uid without
    // being root.
    buffer.resize(server_->DispatchRequest(buffer, length, {caller, caller, 1}));
    return buffer;
  }
  int64_t Result(uint16_t code, const Fields& fields, uint32_t caller = kAlice) {
    const Reply reply = Read(Send(code, fields, caller));
    // Holds for requests whose reply repeats their code. A listed event comes back under its own
    // code and an unknown request under 0, so tests of those use Send directly. A reply without a
    // result shows as -1.
    EXPECT_EQ(reply.code, code);
    return reply.result.value_or(-1);
  }
  int16_t AddTimerEvent(const Fields& login, uint32_t caller) {
    Fields fields = login;
    fields.period = PeriodValue{kEveryMinutes, 5};
    EXPECT_EQ(Result(kTimerEvent, fields, caller), 0);
    const auto ids = events_->CollectUserEventIds(std::to_string(caller));
    // Takes the last id collected for the caller as the new event's; 0 means that the user has
    // none.
    return ids.empty() ? 0 : ids.back();
  }

  // Destruction runs upwards from the bottom: the server goes first, then the channel and the
  // event manager, and the fakes they were given last.
  test::ScratchFolder scratch_;
  test::ScopedEnvironment state_{"STATE_DIRECTORY", scratch_.Path()};
  test::FakeTimers timers_;
  test::FakeFolders folders_;
  test::Starts starts_;
  FakeCredentials credentials_;
  std::shared_ptr<EventManager> events_;
  std::unique_ptr<IpcChannel> channel_;
  std::optional<RequestServer> server_;
};

TEST_F(RequestServerTest, AnUnknownRequestGetsCodeZeroAndResultOne) {
  const Reply reply = Read(Send(7, kAliceLogin));
  EXPECT_EQ(reply.code, 0);
  EXPECT_EQ(reply.result, 1);
}

// Nobody speaks for another user's account, whatever else the request holds;
// root may speak for anyone.
TEST_F(RequestServerTest, OnlyTheAccountsOwnUserOrRootGetsPastTheFirstCheck) {
  credentials_.stored[u"alice"] = u"wonder";
  struct Case {
    Fields fields;
    uint32_t caller;
    int64_t result;
  } cases[] = {
      {Login(u"alice", u"wonder"), kBob, 5},
      {Login(u"alice", u"wrong"), kBob, 5},
      {Login(u"alice", std::nullopt), kBob, 5},
      {Login(std::nullopt, u"wonder"), kBob, 5},
      {Login(u"nobody-here", u"x"), kBob, 5},
      {Login(u"alice", std::nullopt), kAlice, 13},
      {Login(u"alice", u"wrong"), kAlice, kPasswordDiffers},
      {Login(u"alice", u"wonder"), kAlice, 0},
      {Login(u"alice", u"wonder"), 0, 0},
      {Login(u"nobody-here", u"x"), 0, kNotAUserAccount},
  };
  // Bob gets 5 in each of his rows, even with the right password or an unknown name, so the reply
  // tells him nothing about the account. Only alice and root reach the later results, such as 13
  // for a missing password.
  for (const auto& c : cases) {
    EXPECT_EQ(Result(kEnumEventIds, c.fields, c.caller), c.result)
        << "caller " << c.caller << " result " << c.result;
  }
  // Listing events compares with the stored password only. Adding a user does ask the system, but
  // bob is refused before that, so the count stays 0.
  EXPECT_EQ(credentials_.logons, 0);
  EXPECT_EQ(Result(kAddUser, Login(u"alice", u"wonder"), kBob), 5);
  EXPECT_EQ(credentials_.logons, 0);
}

TEST_F(RequestServerTest, AddUserChecksTheLogonAndKeepsAStoredPassword) {
  EXPECT_EQ(Result(kAddUser, Login(u"alice", u"wrong")), kLogonFailure);
  EXPECT_TRUE(credentials_.stored.empty());
  EXPECT_EQ(Result(kAddUser, kAliceLogin), 0);
  EXPECT_EQ(credentials_.stored[u"alice"], u"wonder");
  EXPECT_EQ(Result(kAddUser, kAliceLogin), 0);
  // The new password now passes the system logon, but "wonder" is still stored and adding a user
  // does not replace it, hence 5.
  credentials_.system[u"alice"] = u"changed";
  EXPECT_EQ(Result(kAddUser, Login(u"alice", u"changed")), 5);
  EXPECT_EQ(Result(kChangePassword, Login(u"alice", u"changed", u"wrong")), kPasswordDiffers);
  EXPECT_EQ(Result(kChangePassword, Login(u"alice", u"changed")), 13);
  // The refused changes above left "wonder" in place, or it would not be accepted as the old
  // password here.
  EXPECT_EQ(Result(kChangePassword, Login(u"alice", u"changed", u"wonder")), 0);
  EXPECT_EQ(credentials_.stored[u"alice"], u"changed");
}

TEST_F(RequestServerTest, EventsAreTheirUsersOwn) {
  credentials_.stored = {{u"alice", u"wonder"}, {u"bob", u"builder"}};
  const Fields bob = Login(u"bob", u"builder");
  const int16_t alices = AddTimerEvent(kAliceLogin, kAlice);
  ASSERT_NE(alices, 0);
  Fields asBob = bob;
  // Bob's login is valid and only the event is not his: 5 for an event that exists, kEventNotFound
  // for an id that does not.
  asBob.id = alices;
  EXPECT_EQ(Result(kDeleteEvent, asBob, kBob), 5);
  EXPECT_EQ(Result(kEnumEvent, asBob, kBob), 5);
  asBob.id = 999;
  EXPECT_EQ(Result(kEnumEvent, asBob, kBob), kEventNotFound);
  EXPECT_EQ(Result(kDeleteEvent, bob, kBob), 13);
  EXPECT_NE(events_->FindEvent(alices), nullptr);

  const Reply none = Read(Send(kEnumEventIds, bob, kBob));
  EXPECT_EQ(none.code, kEnumEventIds);
  // Having no events is a success with an empty list, not an error.
  EXPECT_EQ(none.result, 0);
  EXPECT_TRUE(none.ids.empty());
  EXPECT_EQ(Read(Send(kEnumEventIds, kAliceLogin)).ids, std::vector<int64_t>{alices});

  Fields mine = kAliceLogin;
  mine.id = alices;
  const auto listed = Send(kEnumEvent, mine);
  // The reply to kEnumEvent is the event's own record, so it carries the timer event's code.
  EXPECT_EQ(GetFieldRecordCode(listed.data(), listed.size()), kTimerEvent);
  StringOption password{u"-p"};
  ParseFieldRecord(listed.data(), listed.size(), kTimerEvent, {&password});
  // The event was added with a password in the request, which must not be sent back when it is
  // listed.
  EXPECT_FALSE(password.HasValue());
  EXPECT_EQ(Result(kDeleteEvent, mine), 0);
  EXPECT_EQ(events_->FindEvent(alices), nullptr);
}

TEST_F(RequestServerTest, DeletingAUserTakesTheirEventsFirst) {
  credentials_.stored = {{u"alice", u"wonder"}};
  AddTimerEvent(kAliceLogin, kAlice);
  Fields file = kAliceLogin;
  file.path = u"/data/in";
  file.period = PeriodValue{kEveryMinutes, 5};
  EXPECT_EQ(Result(kFileEvent, file), 0);
  // The timer belongs to the timer event and the watch to the file event, whose period adds no
  // second timer here.
  EXPECT_EQ(timers_.timers.size(), 1u);
  EXPECT_EQ(folders_.watches.size(), 1u);
  EXPECT_EQ(Result(kDeleteUser, kAliceLogin), 0);
  EXPECT_TRUE(events_->CollectUserEventIds(std::to_string(kAlice)).empty());
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_TRUE(folders_.watches.empty());
  EXPECT_TRUE(credentials_.stored.empty());
  // The account itself still exists, so the answer is about the missing password and not an
  // unknown user.
  EXPECT_EQ(Result(kEnumEventIds, kAliceLogin), kNoStoredCredentials);
}

TEST_F(RequestServerTest, ALengthBeyondThePageGetsResultEightAndServingGoesOn) {
  std::thread serving([&] { server_->Run(); });
  LocalConnection hostile;
  ASSERT_EQ(hostile.Connect(scratch_ / "socket", SocketPeers::kThisUserOrRoot), S_OK);
  const uint8_t length[2] = {0xFF, 0xFF};
  ASSERT_TRUE(hostile.SendAll(length, sizeof length, std::chrono::seconds(10)));
  std::vector<uint8_t> reply(GetSharedPageSize());
  size_t got = 0;
  // The first test keeps the length from being used before both of its bytes are in. With 12 and 0
  // there, for instance, the loop ends at 14 bytes.
  while (got < 2 || got < 2 + size_t(reply[0] | reply[1] << 8)) {
    const long more = hostile.ReceiveSome(reply.data() + got, reply.size() - got,
                                          std::chrono::seconds(10));
    ASSERT_GT(more, 0);
    got += static_cast<size_t>(more);
  }
  // Read expects a bare record, so the two length bytes are skipped.
  const Reply answer = Read({reply.begin() + 2, reply.begin() + static_cast<long>(got)});
  EXPECT_EQ(answer.code, 0);
  EXPECT_EQ(answer.result, 8);

  std::unique_ptr<IpcChannel> client;
  ASSERT_EQ(IpcChannel::Create(IpcChannel::Side::kClient, client, scratch_ / "socket"), 0u);
  const auto request = Request(kEnumEventIds, kAliceLogin);
  ASSERT_EQ(client->Write(request.data(), request.size()), 0u);
  size_t received = 0;
  ASSERT_EQ(client->Read(reply.data(), reply.size(), received, std::chrono::seconds(10)), 0u);
  reply.resize(received);
  // A caller of this test's uid, for an account without stored credentials.
  const Reply next = Read(reply);
  EXPECT_EQ(next.code, kEnumEventIds);
  // Which one depends on who runs the test: root or uid 1000 passes the first check and finds
  // nothing stored, anyone else gets 5.
  EXPECT_TRUE(next.result == kNoStoredCredentials || next.result == 5);
  // Run has to be told to stop before the join, which would otherwise wait for it.
  server_->Stop();
  serving.join();
}

// Another user holds 200 connections open, some stalled halfway, some with
// lengths beyond the page: a request of this user is still answered at once.
TEST_F(RequestServerTest, AFloodOfAnotherUserLeavesTheServerServing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can flood as another user";
  ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
  constexpr uid_t kNobodyUid = 65534;
  int go[2], flooded[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(flooded), 0);
  // Forked before any thread runs, so the child may go on as it likes.
  const pid_t child = fork();
  if (child == 0) {
    // The child must not hold the write end itself, or its last read would not end when the parent
    // closes the pipe.
    close(go[1]);
    close(flooded[0]);
    uint8_t byte = 0;
    // Waits for the parent's byte, so the flood begins only after the serving thread has been
    // started.
    if (setresgid(kNobodyUid, kNobodyUid, kNobodyUid) != 0 ||
        setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0 || read(go[0], &byte, 1) != 1)
      _exit(20);
    std::vector<std::unique_ptr<LocalConnection>> open;
    for (int i = 0; i < 200; ++i) {
      auto connection = std::make_unique<LocalConnection>();
      // Connections that fail are passed over, as the test needs the attempts and not a full 200
      // open at once.
      if (connection->Connect(scratch_ / "socket", SocketPeers::kThisUserOrRoot) != S_OK) continue;
      // Announces 64 bytes and sends one of them, so the server is left waiting; the other kind
      // announces 65535.
      const uint8_t stalled[] = {0x40, 0x00, 0x0A};
      const uint8_t oversized[] = {0xFF, 0xFF, 0x0A, 0x00};
      if (i % 2)
        connection->SendAll(stalled, sizeof stalled, std::chrono::seconds(1));
      else
        connection->SendAll(oversized, sizeof oversized, std::chrono::seconds(1));
      open.push_back(std::move(connection));
    }
    if (write(flooded[1], &byte, 1) != 1) _exit(21);
    read(go[0], &byte, 1);  // until the parent is done
    _exit(0);
  }
  ASSERT_GT(child, 0);
  close(go[0]);
  close(flooded[1]);
  std::thread serving([&] { server_->Run(); });
  const uint8_t byte = 1;
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  uint8_t done = 0;
  // Returns once the child has made all its attempts, so the request below is sent after the
  // flood.
  ASSERT_EQ(read(flooded[0], &done, 1), 1);

  const auto asked = std::chrono::steady_clock::now();
  std::unique_ptr<IpcChannel> client;
  ASSERT_EQ(IpcChannel::Create(IpcChannel::Side::kClient, client, scratch_ / "socket"), 0u);
  const auto request = Request(kEnumEventIds, kAliceLogin);
  ASSERT_EQ(client->Write(request.data(), request.size()), 0u);
  std::vector<uint8_t> reply(GetSharedPageSize());
  size_t received = 0;
  EXPECT_EQ(client->Read(reply.data(), reply.size(), received, std::chrono::seconds(20)), 0u);
  reply.resize(received);
  EXPECT_EQ(Read(reply).code, kEnumEventIds);
  // A reply within the deadline means that this user did not have to wait for stalled connections
  // to expire.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kRequestDeadline);

  // Closing the pipe ends the child's last read and lets it exit with 0; waitpid would block if
  // this came later.
  close(go[1]);
  close(flooded[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  server_->Stop();
  serving.join();
}

}  // namespace
}  // namespace qv
