// The page session's calls both ways, against a page played over plain HTTP
// the way the shim plays it: one "main" thread runs the page's work in turn,
// as a browser does; a call of the idle page comes through its events
// request, which it opens again at once, and is answered aside; a call that
// comes inside a member call is answered in that call's next request, in
// which the page waits on. A page whose request is refused goes, so a fault
// ends a test instead of holding it.
#include "ui/pages/PageSession.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "framework/threads/MessageLoop.h"
#include "platform/MessageQueue.h"
#include "settings/documents/Json.h"
#include "framework/values/StringObjects.h"
#include "tests/support/HttpClient.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;

class ScriptedPage {
 public:
  // A page function, given its call's number: the answer it sends, as
  // {"result": ...}.
  using Function = std::function<std::string(const std::string& id)>;

  ScriptedPage(uint16_t port, std::string window) : port_(port), window_(std::move(window)) {
    main_ = std::thread([this] { RunMain(); });
  }
  ~ScriptedPage() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    main_.join();
    if (listener_.joinable()) listener_.join();
  }

  void Define(const std::string& name, Function function) {
    const std::lock_guard lock(mutex_);
    functions_[name] = std::move(function);
  }

  // On the page's thread: swaps the entry address's token for the cookie
  // and says the page has loaded; then it listens, unless told not to.
  // Whether it got in.
  std::future<bool> Load(const std::string& entryAddress, bool listen = true) {
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> loaded = promise->get_future();
    Queue([this, entryAddress, listen, promise] {
      // The fragment, the window's key, stays with the page as a browser keeps it.
      const size_t fragment = entryAddress.find(qv::PageHost::kKeyFragment);
      const std::string path = entryAddress.substr(entryAddress.find("/open"), fragment - entryAddress.find("/open"));
      if (fragment != std::string::npos) {
        key_ = std::string(qv::PageHost::kKeyHeader) + ": " +
               entryAddress.substr(fragment + qv::PageHost::kKeyFragment.size());
      }
      const qv::test::HttpResult entered = qv::test::SendHttp(port_, {"GET", path, {}, {}});
      const std::optional<std::string> cookie = qv::test::HeaderOf(entered, "Set-Cookie");
      if (cookie) cookie_ = "Cookie: " + cookie->substr(0, cookie->find(';'));
      const bool in = cookie && Post("loaded", "{}").status == 200;
      if (in && listen) listener_ = std::thread([this] { Listen(); });
      promise->set_value(in);
    });
    return loaded;
  }
  const std::string& CookieHeader() const { return cookie_; }
  const std::string& KeyHeader() const { return key_; }

  // A member call made on the main thread, with the program's calls that
  // come inside it; the member's reply.
  // `args` is the JSON array of the member's arguments.
  std::future<std::string> CallMember(const std::string& member, const std::string& args = "[]") {
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = promise->get_future();
    Queue([this, member, args, promise] {
      std::string body = Post("call", R"({"member":")" + member + R"(","args":)" + args + "}").body;
      for (;;) {
        const std::unique_ptr<qv::JsonValue> reply = qv::JsonParse(body);
        if (reply) RunNotes(*reply, " inside");
        if (!reply || !reply->members.contains("call")) break;
        const qv::test::HttpResult answered =
            Post("call", R"({"answer":)" + Run(*reply, " inside") + R"(,"id":)" + IdOf(*reply) + "}");
        if (answered.status != 200) Leave();
        body = answered.body;
      }
      promise->set_value(body);
    });
    return result;
  }

  // The page's thread is busy until `done` is ready.
  void Hold(std::shared_future<void> done) {
    Queue([done] { done.wait(); });
  }

  // The calls the page ran, in their order: "name" for one of the idle page,
  // "name inside" for one inside a member call.
  std::vector<std::string> Ran() {
    const std::lock_guard lock(mutex_);
    return ran_;
  }
  // A call or notification of the idle page that arrived, whether or not
  // the page could run it yet.
  bool Received(const std::string& name) {
    const std::lock_guard lock(mutex_);
    return std::find(received_.begin(), received_.end(), name) != received_.end();
  }
  // Waits, on the page's thread, until that call has arrived; false after a
  // generous limit.
  bool AwaitReceived(const std::string& name) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] {
      return std::find(received_.begin(), received_.end(), name) != received_.end();
    });
  }
  // Every answer the page sent was taken.
  bool AllAnswersTaken() const { return !refused_; }

  qv::test::HttpResult Post(const std::string& verb, const std::string& body) {
    return qv::test::SendHttp(
        port_, {"POST", "/w/" + window_ + "/" + verb, {cookie_, key_, "Origin: http://127.0.0.1:" + std::to_string(port_)}, body});
  }

  // The page goes, as a closed tab does; the listener ends with the window.
  void Leave() { Post("gone", "{}"); }

 private:
  static std::string IdOf(const qv::JsonValue& call) {
    const auto id = call.members.find("id");
    return id == call.members.end() ? "0" : std::to_string(static_cast<uint64_t>(id->second->number));
  }

  std::string Run(const qv::JsonValue& call, const std::string& where) {
    const auto name = call.members.find("call");
    const std::string function = name->second->text;
    Function body;
    {
      const std::lock_guard lock(mutex_);
      ran_.push_back(function + where);
      if (const auto found = functions_.find(function); found != functions_.end()) body = found->second;
    }
    return body ? body(IdOf(call)) : R"({"missing":true})";
  }

  void Receive(const qv::JsonValue& notes) {
    {
      const std::lock_guard lock(mutex_);
      for (const auto& note : notes.elements) received_.push_back(note->members.find("call")->second->text);
    }
    changed_.notify_all();
  }

  // The notifications a reply brings, run before the rest of it; only a
  // failure is answered.
  void RunNotes(const qv::JsonValue& reply, const std::string& where) {
    const auto notes = reply.members.find("notes");
    if (notes == reply.members.end()) return;
    for (const auto& note : notes->second->elements) {
      const std::string answer = Run(*note, where);
      if (answer.find("\"result\"") != std::string::npos) continue;
      const std::string function = note->members.find("call")->second->text;
      if (Post("answer", R"({"note":")" + function + R"(","answer":)" + answer + "}").status != 200) refused_ = true;
    }
  }

  void Listen() {
    for (;;) {
      const qv::test::HttpResult events = Post("events", "{}");
      if (events.status != 200) return;
      std::shared_ptr<qv::JsonValue> reply = qv::JsonParse(events.body);
      if (reply && reply->members.contains("notes")) {
        // A browser takes up the answer, and asks again, on the page's
        // thread, once that has done what it is doing.
        Receive(*reply->members.find("notes")->second);
        std::promise<void> taken;
        Queue([&] {
          RunNotes(*reply, "");
          taken.set_value();
        });
        taken.get_future().wait();
      }
      if (!reply || !reply->members.contains("call")) continue;
      {
        const std::lock_guard lock(mutex_);
        received_.push_back(reply->members.find("call")->second->text);
      }
      changed_.notify_all();
      Queue([this, reply] {
        const std::string answer = R"({"answer":)" + Run(*reply, "") + R"(,"id":)" + IdOf(*reply) + "}";
        if (Post("answer", answer).status != 200) {
          refused_ = true;
          Leave();
        }
      });
    }
  }

  void Queue(std::function<void()> work) {
    {
      const std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    changed_.notify_all();
  }

  void RunMain() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return ending_ || !work_.empty(); });
      if (work_.empty()) return;
      std::function<void()> next = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      next();
      lock.lock();
    }
  }

  const uint16_t port_;
  const std::string window_;
  std::string cookie_;
  std::string key_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  std::map<std::string, Function> functions_;
  std::vector<std::string> ran_;
  std::vector<std::string> received_;
  std::atomic<bool> refused_{false};
  bool ending_ = false;
  std::thread main_;
  std::thread listener_;
};

class PageSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session_->Start({scratch_.Path()})) GTEST_SKIP() << "the page host could not listen on 127.0.0.1";
    window_ = session_->AddWindow();
    session_->SetGoneHandler([this](const std::string& window) { gone_.push_back(window); });
    page_.emplace(session_->Host()->Port(), window_);
    std::future<bool> loaded = page_->Load(session_->Host()->EntryAddress(window_, "page.htm"));
    ASSERT_TRUE(AwaitServed(loaded));
    ASSERT_TRUE(PumpUntil([&] { return session_->IsLoaded(window_); })) << "the page never loaded";
  }
  void TearDown() override {
    if (!page_) return;
    // The window ends: the page's waiting requests are answered and its
    // listener hears no more.
    session_->RemoveWindow(window_);
    std::atomic<bool> ended{false};
    std::thread ending([&] {
      page_.reset();
      ended = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return ended.load(); }));
    ending.join();
  }

  std::string Call(const std::string& function) { return Describe(session_->CallScript(window_, function, {})); }
  // Each member the page calls from now on, marked where it ran between two
  // pieces of a pass; the loop has served what came before.
  void RecordServedMembers(std::vector<std::string>& served) {
    session_->SetMemberHandler([&served](const CPageSession::MemberCall& call) {
      served.push_back(call.member + (CMessageLoop::Instance().IsBetweenPieces() ? " between pieces" : ""));
      return CPageSession::MemberOutcome();
    });
    CMessageLoop::Instance().DispatchMessages();
  }
  static std::string Describe(const qv::ScriptCallOutcome& outcome) {
    std::string text;
    if (outcome.code == qv::S_FALSE) return "not sent";
    if (outcome.code == CPageSession::kPageGone) return "gone";
    if (outcome.code < 0) return "error " + outcome.error;
    if (GetStringObjectText(outcome.result, text)) return text;
    return "nothing";
  }

  qv::test::ScratchFolder scratch_;
  const CSPtr held_{new CPageSession()};
  CPageSession* session_ = static_cast<CPageSession*>(held_.Get());
  std::string window_;
  std::optional<ScriptedPage> page_;
  std::vector<std::string> gone_;
};

TEST_F(PageSessionTest, ACallMadeWhileAnIdlePagesCallWaitsReachesThePageAndEachTakesItsOwnAnswer) {
  std::string second = "not called";
  page_->Define("First", [&](const std::string&) {
    // The program calls again while it waits for this answer, which comes
    // only once that call has arrived.
    CMessageLoop::Instance().Queue().PostCall([&] { second = Call("Second"); });
    EXPECT_TRUE(page_->AwaitReceived("Second"));
    return std::string(R"({"result":"first"})");
  });
  page_->Define("Second", [](const std::string&) { return std::string(R"({"result":"second"})"); });
  EXPECT_EQ(Call("First"), "first");
  EXPECT_TRUE(PumpUntil([&] { return second != "not called"; }));
  EXPECT_EQ(second, "second");
  EXPECT_EQ(page_->Ran(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_TRUE(page_->AllAnswersTaken());
  EXPECT_TRUE(gone_.empty());
}

TEST_F(PageSessionTest, InsideAMemberACallMadeWhileAnEarlierWaitsGoesInTheRequestThePageWaitsInNext) {
  std::string first, second;
  page_->Define("First", [&](const std::string&) {
    // The program calls again while it waits for this answer; the page,
    // inside its member call, hears that call only after answering.
    std::promise<void> tried;
    CMessageLoop::Instance().Queue().PostCall([&] {
      tried.set_value();
      second = Call("Second");
    });
    EXPECT_EQ(tried.get_future().wait_for(30s), std::future_status::ready);
    return std::string(R"({"result":"first"})");
  });
  page_->Define("Second", [](const std::string&) { return std::string(R"({"result":"second"})"); });
  session_->SetMemberHandler([&](const CPageSession::MemberCall&) {
    first = Call("First");
    CPageSession::MemberOutcome outcome;
    outcome.result = NewStringObject(first + "+" + second);
    return outcome;
  });
  std::future<std::string> member = page_->CallMember("Outer");
  EXPECT_EQ(AwaitServed(member), R"({"result":"first+second"})");
  EXPECT_EQ(first, "first");
  EXPECT_EQ(second, "second");
  // Both came inside the member call, none through the events the page
  // could not hear meanwhile.
  EXPECT_EQ(page_->Ran(), (std::vector<std::string>{"First inside", "Second inside"}));
  EXPECT_FALSE(page_->Received("Second"));
}

TEST_F(PageSessionTest, NotificationsOfAnIdlePageGoWithoutWaitingAndComeInTheirOrderBeforeALaterCall) {
  const auto nothing = [](const std::string&) { return std::string(R"({"result":null})"); };
  for (const char* name : {"One", "Two", "Three"}) page_->Define(name, nothing);
  page_->Define("Asked", [](const std::string&) { return std::string(R"({"result":"asked"})"); });
  // Nothing runs the loop here: the program goes on before the page heard them.
  for (const char* name : {"One", "Two", "Three"}) EXPECT_EQ(session_->NotifyScript(window_, name, {}), qv::S_OK);
  EXPECT_EQ(Call("Asked"), "asked");
  EXPECT_EQ(page_->Ran(), (std::vector<std::string>{"One", "Two", "Three", "Asked"}));
  EXPECT_TRUE(page_->AllAnswersTaken());
  EXPECT_EQ(session_->NotifyScript("no such window", "One", {}), qv::S_FALSE);
}

TEST_F(PageSessionTest, InsideAMemberNotificationsRideBeforeTheCallOrTheResultThePageIsSentNext) {
  const auto nothing = [](const std::string&) { return std::string(R"({"result":null})"); };
  for (const char* name : {"Before", "After"}) page_->Define(name, nothing);
  page_->Define("Asked", [](const std::string&) { return std::string(R"({"result":"asked"})"); });
  session_->SetMemberHandler([&](const CPageSession::MemberCall&) {
    session_->NotifyScript(window_, "Before", {});
    const std::string asked = Call("Asked");
    session_->NotifyScript(window_, "After", {});
    CPageSession::MemberOutcome outcome;
    outcome.result = NewStringObject(asked);
    return outcome;
  });
  std::future<std::string> member = page_->CallMember("Outer");
  const std::string reply = AwaitServed(member);
  EXPECT_NE(reply.find(R"("result":"asked")"), std::string::npos) << reply;
  EXPECT_EQ(page_->Ran(), (std::vector<std::string>{"Before inside", "Asked inside", "After inside"}));
  EXPECT_TRUE(page_->AllAnswersTaken());
}

TEST_F(PageSessionTest, ANotificationMadeWhileAnEarlierWaitsForTheBusyPageComesAfterIt) {
  const auto nothing = [](const std::string&) { return std::string(R"({"result":null})"); };
  for (const char* name : {"First", "Second"}) page_->Define(name, nothing);
  session_->SetMemberHandler([&](const CPageSession::MemberCall&) {
    session_->NotifyScript(window_, "Second", {});
    return CPageSession::MemberOutcome();
  });
  // The page is busy; then it calls a member, before it takes up the
  // notification that arrived meanwhile.
  std::promise<void> busy;
  page_->Hold(busy.get_future().share());
  std::future<std::string> member = page_->CallMember("Outer");
  EXPECT_EQ(session_->NotifyScript(window_, "First", {}), qv::S_OK);
  EXPECT_TRUE(PumpUntil([&] { return page_->Received("First"); }));
  busy.set_value();
  AwaitServed(member);
  EXPECT_TRUE(PumpUntil([&] { return page_->Ran().size() == 2; }));
  EXPECT_EQ(page_->Ran(), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(PageSessionTest, ANotificationThePageFailsIsShownAsAnErrorAndLaterCallsGoOn) {
  RecordingErrorBox box;
  page_->Define("Asked", [](const std::string&) { return std::string(R"({"result":"asked"})"); });
  EXPECT_EQ(session_->NotifyScript(window_, "Undefined", {}), qv::S_OK);
  EXPECT_EQ(Call("Asked"), "asked");
  EXPECT_TRUE(PumpUntil([&] { return !box.shown.empty(); })) << "the failure was never shown";
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_NE(box.shown.front().text.find("Undefined"), std::string::npos) << box.shown.front().text;
}

TEST_F(PageSessionTest, AnswersOfNoCallOrOfAnotherPathAreRefusedAndAnswerNothing) {
  std::string asked;
  page_->Define("Asked", [&](const std::string& id) {
    asked = id;
    // Answers the program must refuse, before the right one: of no call,
    // without a number, and in the way of a call inside a member call.
    EXPECT_EQ(page_->Post("answer", R"({"answer":{"result":"forged"},"id":)" + id + "9}").status, 409);
    EXPECT_EQ(page_->Post("answer", R"({"answer":{"result":"no number"}})").status, 409);
    EXPECT_EQ(page_->Post("call", R"({"answer":{"result":"wrong way"},"id":)" + id + "}").status, 409);
    return std::string(R"({"result":"right"})");
  });
  EXPECT_EQ(Call("Asked"), "right");
  EXPECT_TRUE(page_->AllAnswersTaken());
  // An answer comes once.
  std::future<int> again = std::async(std::launch::async, [&] {
    return static_cast<int>(page_->Post("answer", R"({"answer":{"result":"again"},"id":)" + asked + "}").status);
  });
  EXPECT_EQ(AwaitServed(again), 409);
}

// A request of the page on a socket of its own, which the test closes as a
// browser that ends does.
class RawRequest {
 public:
  RawRequest(uint16_t port, const std::string& request) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    sent_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  ~RawRequest() { HangUp(); }
  bool Sent() const { return sent_; }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool sent_ = false;
};

TEST_F(PageSessionTest, APageThatHangsUpOnTheCallItWaitsInCannotBeCalledAndItsWindowEnds) {
  const std::string window = session_->AddWindow();
  ScriptedPage page(session_->Host()->Port(), window);
  std::future<bool> loaded = page.Load(session_->Host()->EntryAddress(window, "page.htm"), false);
  ASSERT_TRUE(AwaitServed(loaded));
  ASSERT_TRUE(PumpUntil([&] { return session_->IsLoaded(window); }));
  const std::string port = std::to_string(session_->Host()->Port());
  const std::string body = R"({"member":"Hold","args":[]})";
  std::optional<RawRequest> member;
  std::string called = "not called";
  session_->SetMemberHandler([&](const CPageSession::MemberCall&) {
    // The member runs long; its page's browser ends meanwhile, and the
    // window ends only a while later.
    member->HangUp();
    EXPECT_TRUE(PumpUntil([&] { return !session_->IsLoaded(window); }));
    EXPECT_TRUE(gone_.empty());
    called = Describe(session_->CallScript(window, "Anything", {}));
    return CPageSession::MemberOutcome{};
  });
  session_->SetGoneHandler([&](const std::string& ended) {
    gone_.push_back(ended);
    session_->RemoveWindow(ended);
  });
  member.emplace(session_->Host()->Port(),
                 "POST /w/" + window + "/call HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" +
                     port + "\r\n" + page.CookieHeader() + "\r\n" + page.KeyHeader() +
                     "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body);
  ASSERT_TRUE(member->Sent());
  EXPECT_TRUE(PumpUntil([&] { return called != "not called"; }));
  EXPECT_EQ(called, "not sent");
  EXPECT_TRUE(PumpUntil([&] { return !gone_.empty(); }));
  EXPECT_EQ(gone_, std::vector<std::string>{window});
}

// Should a wait of the program never end by itself, the loop is told to
// quit after the tests' patience, so that the case fails instead of hanging.
class QuitWatchdog {
 public:
  QuitWatchdog()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, kEventPatience, [this] { return done_; })) {
            fired_ = true;
            CMessageLoop::Instance().Queue().PostQuit(kLoopWatchdogExit);
          }
        }) {}
  ~QuitWatchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
    // Its quit must not end a later wait.
    if (fired_) CMessageLoop::Instance().DispatchMessages();
  }
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

TEST_F(PageSessionTest, APageThatStopsAskingWhileACallIsOnItsWayIsGoneAfterAWhileAndTheCallEnds) {
  session_->SetSilenceLimit(3s);
  const std::string window = session_->AddWindow();
  ScriptedPage page(session_->Host()->Port(), window);
  std::future<bool> loaded = page.Load(session_->Host()->EntryAddress(window, "page.htm"), false);
  ASSERT_TRUE(AwaitServed(loaded));
  ASSERT_TRUE(PumpUntil([&] { return session_->IsLoaded(window); }));
  session_->SetGoneHandler([&](const std::string& ended) {
    gone_.push_back(ended);
    session_->RemoveWindow(ended);
  });
  // The page's last request: the call comes as its answer, and the page's
  // browser ends before the page can answer or ask again, without a word.
  const std::string port = std::to_string(session_->Host()->Port());
  RawRequest events(session_->Host()->Port(),
                    "POST /w/" + window + "/events HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                        "\r\nOrigin: http://127.0.0.1:" + port + "\r\n" + page.CookieHeader() + "\r\n" +
                        page.KeyHeader() + "\r\nContent-Length: 2\r\n\r\n{}");
  ASSERT_TRUE(events.Sent());
  std::string called;
  bool waitedForever = false;
  {
    QuitWatchdog watchdog;
    called = Describe(session_->CallScript(window, "Anything", {}));
    waitedForever = watchdog.Fired();
  }
  EXPECT_FALSE(waitedForever) << "the program waited for the page until told to quit";
  EXPECT_EQ(called, "gone");
  EXPECT_TRUE(PumpUntil([&] { return !gone_.empty(); })) << "the window never ended";
  EXPECT_EQ(gone_, std::vector<std::string>{window});
  EXPECT_TRUE(session_->IsLoaded(window_)) << "a page that listens went too";
}

TEST_F(PageSessionTest, AReloadsGoneThatComesAfterTheNewLoadEndsNothing) {
  auto post = [&](const char* verb, const std::string& body) {
    std::future<std::string> served =
        std::async(std::launch::async, [&, verb, body] { return page_->Post(verb, body).body; });
    return AwaitServed(served);
  };
  page_->Define("Still", [](const std::string&) { return std::string(R"({"result":"here"})"); });
  const std::unique_ptr<qv::JsonValue> reloaded = qv::JsonParse(post("loaded", "{}"));
  ASSERT_TRUE(reloaded && reloaded->members.contains("load"));
  const auto load = static_cast<uint64_t>(reloaded->members.find("load")->second->number);
  ServeDeferredCalls();

  post("gone", R"({"load":)" + std::to_string(load - 1) + "}");
  ServeDeferredCalls();
  EXPECT_TRUE(session_->IsLoaded(window_)) << "the earlier document's leaving ended the page";
  EXPECT_EQ(Call("Still"), "here") << "the page no longer hears its calls";

  post("gone", R"({"load":)" + std::to_string(load) + "}");
  EXPECT_FALSE(session_->IsLoaded(window_));
}

// The key messages the loop receives while it lives; the loop's handler of
// every other message is none again at its end.
class KeyMessageRecorder {
 public:
  KeyMessageRecorder() {
    CMessageLoop::Instance().SetMessageHandler([this](const qv::Message& message) {
      if (message.id == qv::kKeyDownMessage || message.id == qv::kSysKeyDownMessage)
        keys.push_back({message.id, message.wParam, message.lParam});
    });
  }
  ~KeyMessageRecorder() { CMessageLoop::Instance().SetMessageHandler(nullptr); }
  KeyMessageRecorder(const KeyMessageRecorder&) = delete;
  KeyMessageRecorder& operator=(const KeyMessageRecorder&) = delete;

  std::vector<std::tuple<uint32_t, uint64_t, uint64_t>> keys;  // id, code, modifiers
};

TEST_F(PageSessionTest, AKeyThePageHandsOverReachesTheLoopAsAKeyMessage) {
  const struct {
    const char* body;
    std::vector<std::tuple<uint32_t, uint64_t, uint64_t>> keys;
  } cases[] = {
      {R"({"code":83,"shift":false,"ctrl":true,"alt":false})", {{qv::kKeyDownMessage, 83, qv::kKeyCtrl}}},
      {R"({"code":65,"ctrl":true,"alt":true})", {{qv::kSysKeyDownMessage, 65, qv::kKeyCtrl | qv::kKeyAlt}}},
      {R"({"code":3,"ctrl":true})", {{qv::kKeyDownMessage, 3, qv::kKeyCtrl}}},  // Ctrl+Break
      {R"({"code":112,"shift":1})", {{qv::kKeyDownMessage, 112, 0}}},  // a flag must be true itself
      {R"({"code":0,"ctrl":true})", {}},
      {R"({"code":65536})", {}},
      {R"({"code":83.5})", {}},
      {R"({"code":"S","ctrl":true})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    KeyMessageRecorder recorder;
    std::future<long> sent = std::async(std::launch::async, [&] { return page_->Post("key", c.body).status; });
    EXPECT_EQ(AwaitServed(sent), 200);
    ServeDeferredCalls();
    EXPECT_EQ(recorder.keys, c.keys);
  }
}

TEST_F(PageSessionTest, AKeyHandedOverWhileTheProgramWaitsForAPageReachesTheAcceleratorsAfterTheWait) {
  // The page presses Ctrl+S while it runs the function the program waits in.
  page_->Define("Pressing", [&](const std::string&) {
    EXPECT_EQ(page_->Post("key", R"({"code":83,"ctrl":true})").status, 200);
    return std::string(R"({"result":"pressed"})");
  });
  KeyMessageRecorder recorder;
  EXPECT_EQ(Call("Pressing"), "pressed");
  EXPECT_TRUE(recorder.keys.empty()) << "the wait dispatched the key past the accelerators";
  std::vector<uint32_t> looked;
  CMessageLoop::Instance().Queue().PostQuit(0);
  EXPECT_EQ(CMessageLoop::Instance().Run([&](uint32_t code) -> std::function<void()> {
    looked.push_back(code);
    return [] {};
  }), 0);
  EXPECT_EQ(looked, std::vector<uint32_t>{'S' | qv::kKeyCtrl});
  EXPECT_TRUE(recorder.keys.empty());
}

TEST_F(PageSessionTest, ALoadedPageIsToldTheWordsOfTheAccelerators) {
  std::future<std::string> loaded = std::async(std::launch::async, [&] { return page_->Post("loaded", "{}").body; });
  const std::unique_ptr<qv::JsonValue> reply = qv::JsonParse(AwaitServed(loaded));
  ASSERT_TRUE(reply && reply->members.contains("keys")) << "no words";
  std::vector<double> words;
  for (const auto& word : reply->members.find("keys")->second->elements) words.push_back(word->number);
  EXPECT_NE(std::find(words.begin(), words.end(), double(qv::kKeyCtrl | 'S')), words.end()) << "Ctrl+S";
  EXPECT_EQ(std::find(words.begin(), words.end(), double('S')), words.end()) << "S alone has no item";
}

// A pass of the loop's work that reaches a piece's end again and again until
// `done`; false when it still has not after a generous limit.
bool PassUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + kEventPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    BetweenPieces();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

template <typename T>
bool IsReady(const std::future<T>& future) {
  return future.wait_for(0s) == std::future_status::ready;
}

TEST_F(PageSessionTest, BetweenPiecesOfAPassACallThatReadsIsAnsweredAndOneThatActsWaitsForTheLoop) {
  const ScopedPieceServer everyCall([] {});
  std::vector<std::string> served;
  RecordServedMembers(served);
  std::future<std::string> read = page_->CallMember("GetFirst");
  ASSERT_TRUE(PassUntil([&] { return IsReady(read); }));
  EXPECT_EQ(served, std::vector<std::string>{"GetFirst between pieces"});
  EXPECT_TRUE(CMessageLoop::Instance().Queue().IsEmpty()) << "nothing was left for the loop";

  std::future<std::string> act = page_->CallMember("CommandStop");
  // Kept, it has the loop look again once the pass is over.
  ASSERT_TRUE(PassUntil([&] { return !CMessageLoop::Instance().Queue().IsEmpty(); }));
  EXPECT_FALSE(IsReady(act));
  EXPECT_EQ(served.size(), 1u);
  EXPECT_EQ(AwaitServed(act), R"({"result":null})");
  EXPECT_EQ(served, (std::vector<std::string>{"GetFirst between pieces", "CommandStop"}));
}

TEST_F(PageSessionTest, BetweenPiecesTheReadsThatDrawAMessageRowAreAnsweredAndAMethodThatSetsWaits) {
  const ScopedPieceServer everyCall([] {});
  std::vector<std::string> served;
  RecordServedMembers(served);
  for (const auto& [member, args] : {std::pair{"ObjByID", R"(["1A"])"}, {"ToString", "[]"},
                                     {"Method2", R"(["M_GetAssociationFileImage",1,2])"}}) {
    std::future<std::string> read = page_->CallMember(member, args);
    ASSERT_TRUE(PassUntil([&] { return IsReady(read); })) << member;
  }
  EXPECT_EQ(served, (std::vector<std::string>{"ObjByID between pieces", "ToString between pieces",
                                              "Method2 between pieces"}));

  std::future<std::string> set = page_->CallMember("Method2", R"(["M_SetNodeValue",1,2])");
  ASSERT_TRUE(PassUntil([&] { return !CMessageLoop::Instance().Queue().IsEmpty(); }));
  EXPECT_FALSE(IsReady(set));
  EXPECT_EQ(AwaitServed(set), R"({"result":null})");
  EXPECT_EQ(served, (std::vector<std::string>{"ObjByID between pieces", "ToString between pieces",
                                              "Method2 between pieces", "Method2"}));
}

TEST_F(PageSessionTest, BetweenPiecesAReleaseWaitsForTheLoopButThePagesReadsAfterItDoNot) {
  const ScopedPieceServer everyCall([] {});
  std::vector<std::string> served;
  RecordServedMembers(served);
  std::future<long> released =
      std::async(std::launch::async, [&] { return page_->Post("release", R"({"ids":[]})").status; });
  ASSERT_TRUE(PassUntil([&] { return !CMessageLoop::Instance().Queue().IsEmpty(); }));
  std::future<std::string> read = page_->CallMember("GetFirst");
  ASSERT_TRUE(PassUntil([&] { return IsReady(read); }));
  EXPECT_EQ(served, std::vector<std::string>{"GetFirst between pieces"});
  EXPECT_FALSE(IsReady(released));
  EXPECT_EQ(AwaitServed(released), 200);
}

TEST_F(PageSessionTest, ACallServedBetweenPiecesThatWouldWaitForThePageGetsNoAnswerAndThePageRunsNothing) {
  const ScopedPieceServer everyCall([] {});
  page_->Define("Inside", [](const std::string&) { return std::string(R"({"result":"ran"})"); });
  std::string inside = "not called";
  session_->SetMemberHandler([&](const CPageSession::MemberCall&) {
    inside = Call("Inside");
    return CPageSession::MemberOutcome();
  });
  std::future<std::string> read = page_->CallMember("GetNext");
  ASSERT_TRUE(PassUntil([&] { return IsReady(read); }));
  EXPECT_EQ(read.get(), R"({"result":null})");
  EXPECT_EQ(inside, "gone");
  EXPECT_EQ(page_->Ran(), std::vector<std::string>{});
}

}  // namespace
