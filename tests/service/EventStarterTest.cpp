// Starting a stand-in launcher as another user, which writes down who it
// runs as, its words and its environment.
#include "service/EventStarter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "service/Accounts.h"
#include "service/ServiceEvent.h"
#include "service/UserStart.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Waits until the file exists with content ending in a line end.
std::string WaitForFile(const std::string& path) {
  // The steady clock keeps the limit at 20 seconds even if the system time is set meanwhile.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    // The launcher script touches the ".done" file as its last step, so once that exists the file
    // itself is complete. Reading on the file's mere existence could catch it half written.
    if (access((path + ".done").c_str(), F_OK) == 0) return test::ReadFile(path);
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

class EventStarterTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start a program as another user";
    if (AccountNameToSid(u"nobody", sid_) != 0) GTEST_SKIP() << "no account 'nobody' to start as";
    // The other account has to pass through the scratch folder to reach both the launcher and the
    // output folder.
    ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(out_.c_str(), 0777), 0);
    // The umask cuts the mode given to mkdir, but not the one given to chmod; without this the
    // launcher could be unable to write here.
    ASSERT_EQ(chmod(out_.c_str(), 0777), 0);
    // "run" gets the numeric user ID first and then one line for each word, so a word that was
    // split on its way would show as two lines.
    test::WriteFile(launcher_,
                    "#!/bin/sh\n"
                    "{ id -u; for word in \"$@\"; do echo \"$word\"; done; } > " + out_ + "/run\n"
                    "env | sort > " + out_ + "/env\n"
                    "touch " + out_ + "/run.done\n");
    ASSERT_EQ(chmod(launcher_.c_str(), 0755), 0);
  }

  test::ScratchFolder scratch_;
  // Must follow scratch_, whose path it uses, as must the members below that build on it. It puts
  // STATE_DIRECTORY into this process's own environment, where a launcher that simply inherited
  // everything would find it.
  test::ScopedEnvironment state_{"STATE_DIRECTORY", scratch_ / "state"};
  std::string out_ = scratch_ / "out";
  std::string launcher_ = scratch_ / "quelvar";
  std::string sid_;
  ProcessTracker tracker_;
  LogonCheck accept_ = [](const std::string&, const std::u16string&) { return 0u; };
  CredentialStore credentials_{accept_};
};

TEST_F(EventStarterTest, TheLauncherRunsAsTheEventsUserWithItsJobsAsWords) {
  ASSERT_EQ(credentials_.StoreCredentials(u"nobody", u"stored", false), 0u);
  std::string loggedOnWith;
  EventStarter starter(credentials_,
                       [&](const std::string& user, const std::u16string& password) {
                         loggedOnWith = user + ":" + (password == u"stored" ? "ok" : "wrong");
                         return 0u;
                       },
                       launcher_, tracker_);
  const TimerEvent event(5, sid_, {u"Daily backup", u"7", u"-x \"y\""}, Schedule{});
  starter.StartSynchronizerForEvent(event);
  EXPECT_EQ(loggedOnWith, "nobody:ok");
  // The first line is the output of "id -u", so the event's SID has to be the decimal user ID. The
  // last job keeps its space and quotes as a single word.
  EXPECT_EQ(WaitForFile(out_ + "/run"), sid_ + "\n-e\n-m\n-l\n-s\nDaily backup\n7\n-x \"y\"\n");
  const std::string environment = test::ReadFile(out_ + "/env");
  EXPECT_NE(environment.find("USER=nobody\n"), std::string::npos) << environment;
  EXPECT_NE(environment.find("LOGNAME=nobody\n"), std::string::npos);
  EXPECT_EQ(environment.find("STATE_DIRECTORY"), std::string::npos) << environment;
  // The tracker lets go of it once it has ended.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (tracker_.Count() != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(tracker_.Count(), 0u);
}

// Three refusals in turn: an account with nothing stored, an SID for which nothing is stored, and
// a logon that answers 1326. The credentials are stored only after the first two, since they would
// let the first event start.
TEST_F(EventStarterTest, NothingStartsWithoutStoredCredentialsOrWithARefusedLogon) {
  EventStarter starter(credentials_, accept_, launcher_, tracker_);
  const TimerEvent event(5, sid_, {u"Job"}, Schedule{});
  starter.StartSynchronizerForEvent(event);
  const TimerEvent unknown(6, "4242", {u"Job"}, Schedule{});
  starter.StartSynchronizerForEvent(unknown);
  ASSERT_EQ(credentials_.StoreCredentials(u"nobody", u"stored", false), 0u);
  EventStarter refusing(credentials_,
                        [](const std::string&, const std::u16string&) { return 1326u; },
                        launcher_, tracker_);
  refusing.StartSynchronizerForEvent(event);
  EXPECT_EQ(tracker_.Count(), 0u);
  EXPECT_NE(access((out_ + "/run").c_str(), F_OK), 0);
}

TEST_F(EventStarterTest, AProgramThatCannotRunComesBackAsItsError) {
  // 2 is ENOENT: the failure to run the program has to reach the caller as the return value, and
  // nothing may stay tracked.
  EXPECT_EQ(StartProgramAsUser("nobody", scratch_ / "missing", {}, tracker_), 2u);
  EXPECT_EQ(tracker_.Count(), 0u);
}

}  // namespace
}  // namespace qv
