#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "InstanceTestSupport.h"
#include "app/InstanceWindow.h"
#include "app/SingleInstance.h"
#include "platform/Process.h"
#include "tests/support/Programs.h"

namespace {

using namespace std::chrono_literals;
using Entries = std::vector<std::string>;

constexpr auto kPatience = 30s;

std::string UserName() { return getpwuid(geteuid())->pw_name; }

// Exit code of the process; -1 (and the process killed) when it does not end in time.
int WaitExit(pid_t process) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    int status = 0;
    if (waitpid(process, &status, WNOHANG) == process)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(process, SIGKILL);
      waitpid(process, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
}

class InstanceProcesses : public testing::Test {
 protected:
  ~InstanceProcesses() override {
    for (const pid_t process : started_) kill(process, SIGKILL);
    for (const pid_t process : started_) waitpid(process, nullptr, 0);
  }

  // `command` starts the helper: by default the built one, as this account.
  pid_t Start(const std::vector<std::string>& words, const std::string& hold = "-",
              const std::vector<std::string>& command = {QUELVAR_INSTANCE_HELPER}) {
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.end(), {journal_, hold});
    arguments.insert(arguments.end(), words.begin(), words.end());
    qv::ProcessId process = 0;
    EXPECT_EQ(qv::StartProcess(arguments, process), 0u);
    started_.push_back(process);
    return process;
  }
  int Finish(pid_t process) {
    const int code = WaitExit(process);
    started_.erase(std::remove(started_.begin(), started_.end(), process), started_.end());
    return code;
  }

  Entries Journal(const std::string& prefix = "") const {
    std::istringstream lines(qv::test::ReadFile(journal_));
    Entries entries;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(prefix, 0) == 0) entries.push_back(line.substr(prefix.size()));
    return entries;
  }
  bool AwaitJournal(const std::function<bool(const Entries&)>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done(Journal())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  bool AwaitEntry(const std::string& entry) const {
    return AwaitJournal([&](const Entries& entries) {
      return std::find(entries.begin(), entries.end(), entry) != entries.end();
    });
  }
  // A first instance, up and serving.
  pid_t StartFirst(const std::vector<std::string>& words, const std::string& hold = "-") {
    const pid_t first = Start(words, hold);
    EXPECT_TRUE(AwaitEntry("first " + std::to_string(first)));
    return first;
  }
  void Quit(pid_t first) {
    EXPECT_EQ(Finish(Start({"quit"})), 0);
    EXPECT_EQ(Finish(first), 0);
  }

  ScratchInstanceHome home_;
  std::string journal_ = home_ / "journal";
  std::vector<pid_t> started_;
};

TEST_F(InstanceProcesses, ASecondInstanceHandsItsLineOverAndEndsWith0) {
  const pid_t first = StartFirst({"m"});
  EXPECT_EQ(Finish(Start({"-s", "Job A", "my-job"})), 0);
  Quit(first);
  EXPECT_EQ(Journal("line "), (Entries{"1 m", "0 -s \"Job A\" \"my-job\"", "0 quit"}));
}

TEST_F(InstanceProcesses, TheBlockFileHoldsTheFirstInstanceAndTheQueuedLines) {
  const pid_t first = StartFirst({"m"});
  ASSERT_TRUE(AwaitEntry("line 1 m"));
  const std::string blockFile = home_.RuntimeFolder() + "/" + UserName() + "_QuelvarSharedData";
  const std::string bytes = BlockFileBytes(blockFile);
  EXPECT_EQ(LittleEndianAt(bytes, 0, 4), CInstanceSharedBlock::kSize);
  EXPECT_EQ(LittleEndianAt(bytes, 4, 4), 0u);
  EXPECT_EQ(LittleEndianAt(bytes, 8, 8), static_cast<uint64_t>(first));
  EXPECT_EQ(LittleEndianAt(bytes, 16, 4), 0u);
  EXPECT_EQ(LittleEndianAt(bytes, 20, 4), 1u);
  EXPECT_EQ((std::filesystem::status(blockFile).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // This process as a second instance: its lines are in the file until the
  // first instance gets the message.
  CSingleInstance second;
  second.LockSharedMemory();
  ASSERT_FALSE(second.CreateInstanceObjects());
  ASSERT_TRUE(second.Objects().Block().Append("s \"Zoë\""));
  ASSERT_TRUE(second.Objects().Block().Append("l"));
  const std::string queued = BlockFileBytes(blockFile);
  const std::string text = Utf16Bytes(u"s \"Zoë\"") + Utf16Bytes(u"l");
  EXPECT_EQ(LittleEndianAt(queued, 16, 4), text.size() / 2);
  EXPECT_EQ(queued.substr(24, text.size()), text);
  second.UnlockSharedMemory();
  EXPECT_TRUE(SendInstanceMessage(second.Objects().WindowSocketPath(), 0));
  EXPECT_EQ(Journal("line "), (Entries{"1 m", "0 s \"Zoë\"", "0 l"}));
  Quit(first);
}

TEST_F(InstanceProcesses, ALineThatFillsTheBlockIsCarriedOutAndOneUnitMoreIsDropped) {
  const pid_t first = StartFirst({"m"});
  const std::string fits(2047, 'x');
  const pid_t fitting = Start({fits});
  EXPECT_EQ(Finish(fitting), 0);
  const pid_t tooLong = Start({fits + "x"});
  EXPECT_EQ(Finish(tooLong), 0);
  Quit(first);
  EXPECT_EQ(Journal("line "), (Entries{"1 m", "0 " + fits, "0 quit"}));
  EXPECT_EQ(Journal("sent "), (Entries{std::to_string(fitting) + " 1",
                                       std::to_string(tooLong) + " 0", Journal("sent ").back()}));
}

TEST_F(InstanceProcesses, SecondInstancesDuringTheStartUpFollowTheOwnLineInTheirMutexOrder) {
  const std::string hold = home_ / "hold";
  const pid_t first = StartFirst({"own"}, hold);
  std::vector<pid_t> seconds;
  for (const char* word : {"one", "two", "three"}) seconds.push_back(Start({word}));
  ASSERT_TRUE(AwaitJournal([](const Entries& entries) {
    return std::count_if(entries.begin(), entries.end(),
                         [](const std::string& e) { return e.rfind("start ", 0) == 0; }) == 4;
  }));
  std::this_thread::sleep_for(200ms);  // into the wait for the mutex
  EXPECT_TRUE(Journal("line ").empty());
  qv::test::WriteFile(hold, "");
  for (const pid_t second : seconds) EXPECT_EQ(Finish(second), 0);
  Quit(first);

  // The lines come in the order their senders appended them, which is the
  // order they took the mutex again after step 10; the kernel wakes the
  // waiters in no fixed order, so that order is not known beforehand.
  Entries lines = Journal("line ");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "1 own");
  EXPECT_EQ(lines.back(), "0 quit");
  Entries forwarded(lines.begin() + 1, lines.end() - 1);
  std::sort(forwarded.begin(), forwarded.end());
  EXPECT_EQ(forwarded, (Entries{"0 one", "0 three", "0 two"}));
}

TEST_F(InstanceProcesses, AKilledFirstInstanceLeavesTheNextStartToBeFirst) {
  const pid_t killed = StartFirst({"m"});
  // It notes "first" before it hands itself its own line: killed before that,
  // the journal would lack the line however the next start behaves.
  ASSERT_TRUE(AwaitEntry("line 1 m"));
  kill(killed, SIGKILL);
  EXPECT_EQ(Finish(killed), 128 + SIGKILL);
  const pid_t next = StartFirst({"m"});
  Quit(next);
  EXPECT_EQ(Journal("line "), (Entries{"1 m", "1 m", "0 quit"}));
}

size_t CountStarting(const Entries& entries, const std::string& start) {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& e) {
    return e.rfind(start, 0) == 0;
  }));
}

// Launchers that start while the first instance ends, its window withdrawn
// but the block still its own, wait for it to let the block go: one of them
// becomes the first instance, the other and a later one hand it their lines,
// and every line is carried out once.
TEST_F(InstanceProcesses, LaunchersStartedWhileTheFirstInstanceEndsMakeOneFirstInstance) {
  const std::string endHold = home_ / "end hold";
  home_.Set("QUELVAR_HELPER_END_HOLD", endHold);
  const pid_t ending = StartFirst({"own"});
  EXPECT_EQ(Finish(Start({"quit"})), 0);
  ASSERT_TRUE(AwaitEntry("withdrawn " + std::to_string(ending)));
  const pid_t two = Start({"two"});
  const pid_t three = Start({"three"});
  ASSERT_TRUE(AwaitJournal([&](const Entries& entries) {
    return CountStarting(entries, "mutex " + std::to_string(two)) == 1 &&
           CountStarting(entries, "mutex " + std::to_string(three)) == 1;
  }));
  qv::test::WriteFile(endHold, "");
  EXPECT_EQ(Finish(ending), 0);
  ASSERT_TRUE(AwaitJournal([](const Entries& entries) {
    return CountStarting(entries, "first ") == 2 && CountStarting(entries, "sent ") == 2;
  })) << testing::PrintToString(Journal());
  const pid_t four = Start({"four"});
  EXPECT_EQ(Finish(four), 0);
  const pid_t first = Journal("first ").back() == std::to_string(two) ? two : three;
  Quit(first);
  EXPECT_EQ(Finish(first == two ? three : two), 0);

  EXPECT_EQ(Journal("first ").size(), 2u) << testing::PrintToString(Journal());
  const Entries lines = Journal("line ");
  for (const char* line : {"two", "three", "four"})
    EXPECT_EQ(CountStarting(lines, "0 " + std::string(line)) +
                  CountStarting(lines, "1 " + std::string(line)),
              1u)
        << line << ": " << testing::PrintToString(lines);
  EXPECT_EQ(CountStarting(lines, "1 "), 2u) << testing::PrintToString(lines);
}

// A line that reaches the first instance once its end is decided is not
// taken: its sender takes it back and carries it out as the next first
// instance, where it was taken and then ended with the application.
TEST_F(InstanceProcesses, ALineSentWhileTheFirstInstanceEndsIsCarriedOutByItsSender) {
  const std::string quitHold = home_ / "quit hold";
  home_.Set("QUELVAR_HELPER_QUIT_HOLD", quitHold);
  const pid_t ending = StartFirst({"own"});
  const pid_t quitting = Start({"holdquit"});
  ASSERT_TRUE(AwaitEntry("quitting " + std::to_string(ending))) << testing::PrintToString(Journal());
  const pid_t late = Start({"-s", "late"});
  const std::string blockFile = home_.RuntimeFolder() + "/" + UserName() + "_QuelvarSharedData";
  ASSERT_TRUE(AwaitJournal([&](const Entries&) {
    return LittleEndianAt(BlockFileBytes(blockFile), CInstanceSharedBlock::kUsedOffset, 4) != 0;
  }));
  qv::test::WriteFile(quitHold, "");
  EXPECT_EQ(Finish(quitting), 0);
  EXPECT_EQ(Finish(ending), 0);
  ASSERT_TRUE(AwaitEntry("first " + std::to_string(late))) << testing::PrintToString(Journal());
  Quit(late);
  EXPECT_EQ(Journal("line "), (Entries{"1 own", "0 holdquit", "1 -s \"late\"", "0 quit"}));
}

// A user account of the test's own, removed again at the end.
class ScratchAccount {
 public:
  ScratchAccount() : name_("qvtest" + std::to_string(getpid())) {
    created_ = qv::test::RunProgram({"useradd", "--system", "--no-create-home", "--shell",
                                     "/usr/sbin/nologin", name_}) == 0;
  }
  ~ScratchAccount() {
    if (created_) qv::test::RunProgram({"userdel", name_});
  }
  bool Created() const { return created_; }
  const std::string& Name() const { return name_; }
  uid_t Uid() const { return getpwnam(name_.c_str())->pw_uid; }

 private:
  std::string name_;
  bool created_ = false;
};

TEST_F(InstanceProcesses, AnotherAccountGetsAFirstInstanceOfItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a second account and run as it";
  if (!qv::test::HasProgram("runuser") || !qv::test::HasProgram("useradd"))
    GTEST_SKIP() << "needs runuser and useradd";
  ScratchAccount account;
  ASSERT_TRUE(account.Created());

  // The other account's folders, inside the scratch folder it may pass through.
  const std::string theirs = home_ / "theirs";
  const std::string theirRuntime = theirs + "/run";
  for (const std::string& folder : {theirs, theirRuntime, theirs + "/tmp", theirs + "/home"})
    std::filesystem::create_directories(folder);
  chmod(home_.LockFolder().c_str(), 01777);
  for (const std::string& folder : {theirs, theirRuntime, theirs + "/tmp", theirs + "/home"}) {
    ASSERT_EQ(chown(folder.c_str(), account.Uid(), account.Uid()), 0);
    chmod(folder.c_str(), 0700);
  }
  chmod(home_.Root().c_str(), 0711);
  // The build folder may lie where the other account cannot pass (a clone
  // inside a folder of mode 0700): it runs the helper from the scratch folder.
  const ScratchInstall install(home_ / "install");
  const std::string theirJournal = theirs + "/journal";
  const std::vector<std::string> asThem = {"runuser",
                                           "-u",
                                           account.Name(),
                                           "--",
                                           "env",
                                           "HOME=" + theirs + "/home",
                                           "XDG_CONFIG_HOME=" + theirs + "/home/.config",
                                           "XDG_CACHE_HOME=" + theirs + "/home/.cache",
                                           "XDG_RUNTIME_DIR=" + theirRuntime,
                                           "TMPDIR=" + theirs + "/tmp",
                                           "QUELVAR_REGISTRY_HKCU=" + theirs + "/HKCU",
                                           "QUELVAR_REGISTRY_HKLM=" + theirs + "/HKLM",
                                           "QUELVAR_REGISTRY_HKCR=" + theirs + "/HKCR",
                                           "QUELVAR_ALLUSERS_DATA=" + theirs + "/all",
                                           "QUELVAR_SECRET_KEY_FILE=" + theirs + "/key",
                                           "LD_LIBRARY_PATH=" + install.LibraryFolder(),
                                           install.Program("instance_helper")};

  const pid_t mine = StartFirst({"m"});
  const std::string savedJournal = journal_;
  journal_ = theirJournal;
  const pid_t theirFirst = Start({"m"}, "-", asThem);
  EXPECT_TRUE(AwaitJournal([](const Entries& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const std::string& e) { return e.rfind("first ", 0) == 0; });
  })) << qv::test::ReadFile(theirJournal);
  EXPECT_EQ(Finish(Start({"quit"}, "-", asThem)), 0);
  EXPECT_EQ(Finish(theirFirst), 0);
  EXPECT_EQ(Journal("line "), (Entries{"1 m", "0 quit"}));
  journal_ = savedJournal;
  Quit(mine);
  EXPECT_EQ(Journal("line "), (Entries{"1 m", "0 quit"}));
}

}  // namespace
