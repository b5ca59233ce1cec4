// The service program as root over two scratch accounts (a passwd of the
// test's own through nss_wrapper, their passwords through pam_wrapper's
// pam_matrix), run in the foreground on scratch paths beside a stand-in
// launcher that records who it runs as and with which words. The console
// client is run as each user. No account of the machine is touched.
#include <fcntl.h>
#include <link.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/LocalSocket.h"
#include "service/RequestChannel.h"
#include "tests/service/InotifyWatches.h"
#include "tests/service/ServiceProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

struct Account {
  const char* name;
  uid_t uid;
  const char* password;
};
constexpr Account kOne{"qvone", 4201, "secret-one"};
constexpr Account kTwo{"qvtwo", 4202, "secret-two"};

// The folder of pam_wrapper's modules, beside the wrappers' libraries; empty
// when they are not installed.
std::string WrapperModules() {
  const std::string modules = ToolOutput("pkg-config --variable=modules pam_wrapper 2>/dev/null");
  if (modules.empty()) return {};
  const std::string libraries = fs::path(modules).parent_path();
  for (const std::string& file : {libraries + "/libnss_wrapper.so",
                                  libraries + "/libpam_wrapper.so", modules + "/pam_matrix.so"})
    if (!fs::exists(file)) return {};
  return modules;
}

// The sanitizer runtimes this test and the service (built alike) run on, in
// their load order; none in a plain build. A preloaded library must come
// after them, or its calls made before they start are not seen.
std::vector<std::string> SanitizerRuntimes() {
  std::vector<std::string> runtimes;
  dl_iterate_phdr(
      [](dl_phdr_info* object, size_t, void* found) {
        const std::string_view path = object->dlpi_name;
        const std::string_view file = path.substr(path.rfind('/') + 1);
        for (const char* runtime : {"libasan.so", "libtsan.so", "libubsan.so"})
          if (file.starts_with(runtime))
            static_cast<std::vector<std::string>*>(found)->emplace_back(path);
        return 0;
      },
      &runtimes);
  return runtimes;
}

class ServiceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "the service must run as root to start programs as its users";
    wrappers_ = WrapperModules();
    if (wrappers_.empty())
      GTEST_SKIP() << "libnss-wrapper and libpam-wrapper (pam_matrix) are not installed";
    if (!HasProgram("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    // The users must reach their programs, the socket and their folders.
    ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
    for (const char* folder : {"bin", "accounts", "pam", "home1/watched", "home2", "record"})
      fs::create_directories(scratch_ / folder);
    for (const auto& [folder, owner] : {std::pair{"home1", kOne.uid},
                                        {"home1/watched", kOne.uid},
                                        {"home2", kTwo.uid},
                                        {"record", kOne.uid}})
      ASSERT_EQ(chown((scratch_ / folder).c_str(), owner, owner), 0);
    fs::copy_file(QUELVAR_BRINDLEVANE, program_);
    WriteExecutable(scratch_ / "bin/quelvar",
                    "#!/bin/sh\n{ printf '%s ' \"$(id -u)\"; printf '[%s]' \"$@\"; echo; } >> " +
                        Records() + "\n");
    std::ofstream(scratch_ / "accounts/passwd")
        << "root:x:0:0:root:/root:/bin/sh\n"
        << kOne.name << ":x:4201:4201:One:" << scratch_ / "home1"
        << ":/bin/sh\n"
        << kTwo.name << ":x:4202:4202:Two:" << scratch_ / "home2"
        << ":/bin/sh\n";
    std::ofstream(scratch_ / "accounts/group") << "root:x:0:\nqvone:x:4201:\nqvtwo:x:4202:\n";
    std::ofstream(scratch_ / "accounts/passdb")
        << kOne.name << ":" << kOne.password << ":brindlevane\n"
        << kTwo.name << ":" << kTwo.password << ":brindlevane\n";
    const std::string matrix = wrappers_ + "/pam_matrix.so passdb=" + scratch_ / "accounts/passdb";
    std::ofstream(scratch_ / "pam/brindlevane")
        << "auth required " << matrix << "\naccount required " << matrix << "\n";
  }

  void TearDown() override {
    if (service_ > 0) Stop();
  }

  static void WriteExecutable(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms(0755));
  }
  std::string Records() const { return scratch_ / "record/calls"; }
  std::string State() const { return scratch_ / "state"; }

  // The service in the foreground, as the service manager starts it, with
  // the scratch accounts in place of the machine's; its clock runs `ahead`
  // of the system's.
  void Start(std::chrono::seconds ahead = 0s) {
    std::string preload;
    const std::vector<std::string> runtimes = SanitizerRuntimes();
    for (const std::string& runtime : runtimes) preload += runtime + " ";
    std::vector<std::string> variables{"LD_PRELOAD=" + preload + "libnss_wrapper.so libpam_wrapper.so",
                                       "NSS_WRAPPER_PASSWD=" + scratch_ / "accounts/passwd",
                                       "NSS_WRAPPER_GROUP=" + scratch_ / "accounts/group",
                                       "PAM_WRAPPER=1",
                                       "PAM_WRAPPER_SERVICE_DIR=" + scratch_ / "pam",
                                       "STATE_DIRECTORY=" + State(),
                                       "QUELVAR_SERVICE_SOCKET=" + scratch_ / "service.socket",
                                       "NOTIFY_SOCKET=" + scratch_ / "notify"};
    if (ahead > 0s)
      variables.emplace_back("QUELVAR_SERVICE_CLOCK_AHEAD=" + std::to_string(ahead.count()));
    // The wrappers open the libraries they stand before with RTLD_DEEPBIND,
    // which a sanitizer's runtime refuses; their own switches turn it off
    // (pam_wrapper 1.1.4 reads uid_wrapper's name for its switch).
    if (!runtimes.empty()) {
      variables.emplace_back("NSS_WRAPPER_DISABLE_DEEPBIND=1");
      variables.emplace_back("PAM_WRAPPER_DISABLE_DEEPBIND=1");
      variables.emplace_back("UID_WRAPPER_DISABLE_DEEPBIND=1");
    }
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text(*entry);
      const std::string_view name = text.substr(0, text.find('='));
      if (name != "INVOCATION_ID" && name != "LD_PRELOAD" && name != "NOTIFY_SOCKET" &&
          name != "STATE_DIRECTORY" && name != "QUELVAR_SERVICE_SOCKET" &&
          name != "QUELVAR_SERVICE_CLOCK_AHEAD")
        variables.emplace_back(text);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = scratch_ / "service.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string program = program_, word = "service";
    char* argv[] = {program.data(), word.data(), nullptr};
    ASSERT_EQ(posix_spawn(&service_, program_.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(notify_.Next(), "READY=1") << test::ReadFile(log);
  }

  void Stop() {
    ASSERT_EQ(kill(service_, SIGTERM), 0);
    EXPECT_EQ(notify_.Next(), "STOPPING=1");
    EXPECT_EQ(WaitForExit(service_), 0) << test::ReadFile(scratch_ / "service.log");
    service_ = -1;
  }

  // The console client as that user, the password on its standard input;
  // its exit code, and what it printed in `output`.
  int Console(const Account& user, const std::string& password, std::vector<std::string> words,
              std::string& output) {
    const std::string id = std::to_string(user.uid);
    std::vector<std::string> command{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                     program_};
    command.insert(command.end(), words.begin(), words.end());
    output.clear();
    return RunProgramWithInput(command, password + "\n", output);
  }
  int Console(const Account& user, std::vector<std::string> words) {
    std::string output;
    const int result = Console(user, user.password, std::move(words), output);
    EXPECT_EQ(result, 0) << output;
    return result;
  }

  // The stand-in launcher's line whose words end with `jobs`, waiting until
  // `deadline`; empty when none came.
  std::string WaitForRun(const std::string& jobs, Clock::time_point deadline) {
    for (;;) {
      std::istringstream lines(test::ReadFile(Records()));
      for (std::string line; std::getline(lines, line);)
        if (line.ends_with(jobs)) return line;
      if (Clock::now() > deadline) return {};
      std::this_thread::sleep_for(50ms);
    }
  }

  // Everything the service keeps is its own alone, and no password is kept
  // as it was given, in either text form.
  void ExpectStateKeepsNoPassword(const char* password) {
    struct stat folder {};
    ASSERT_EQ(stat(State().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    std::string utf16;
    for (const char* c = password; *c; ++c) utf16 += std::string{*c, '\0'};
    int files = 0;
    for (const auto& entry : fs::directory_iterator(State())) {
      struct stat file {};
      ASSERT_EQ(lstat(entry.path().c_str(), &file), 0);
      EXPECT_TRUE(S_ISREG(file.st_mode)) << entry.path();
      EXPECT_EQ(file.st_mode & 07777, 0600u) << entry.path();
      EXPECT_EQ(file.st_uid, 0u) << entry.path();
      const std::string content = test::ReadFile(entry.path());
      EXPECT_EQ(content.find(password), std::string::npos) << entry.path();
      EXPECT_EQ(content.find(utf16), std::string::npos) << entry.path();
      ++files;
    }
    EXPECT_GE(files, 2);  // the machine key and the user's credentials
  }

  ScratchFolder scratch_;
  const std::string program_ = scratch_ / "bin/brindlevane";
  const ScopedEnvironment socket_{"QUELVAR_SERVICE_SOCKET", scratch_ / "service.socket"};
  NotifySocket notify_{scratch_ / "notify"};
  std::string wrappers_;
  pid_t service_ = -1;
};

// A timer of a minute is waited for, and a delayed run falls due while the
// service is down. The service's clock is set ahead, so that its next whole
// minute comes a quarter of a minute after it starts, and set on past the
// delayed run's due time for its second start: the test waits out neither.
TEST_F(ServiceEndToEnd, AUsersEventsStartTheLauncherAsThatUserWithTheirJobs) {
  const Clock::time_point started = Clock::now();
  std::chrono::seconds ahead = std::chrono::ceil<std::chrono::seconds>(
      std::chrono::ceil<std::chrono::minutes>(started + 15s) - 15s - started);
  // The service's time, and the system's time at a time of the service's.
  const auto serviceNow = [&] { return Clock::now() + ahead; };
  const auto systemTime = [&](Clock::time_point serviceTime) { return serviceTime - ahead; };
  Start(ahead);
  Console(kOne, {"add_user", "-l", kOne.name, "-p", "-"});
  ExpectStateKeepsNoPassword(kOne.password);

  // A timer of a minute runs at the next whole minute.
  const Clock::time_point added = serviceNow();
  const Clock::time_point minute = std::chrono::ceil<std::chrono::minutes>(added + 1s);
  Console(kOne, {"timer_event", "-l", kOne.name, "-p", "-", "-j", "Daily report", "Other",
                 "-period", "1m"});
  Console(kOne, {"file_event", "-l", kOne.name, "-p", "-", "-j", "Photos", "-path",
                 scratch_ / "home1/watched", "-period", "1m"});
  // The change's run, a minute after it, is to fall due well after the
  // timer's run, while the service is down.
  std::this_thread::sleep_until(systemTime(std::max(serviceNow(), minute - 45s)));
  const Clock::time_point changed = serviceNow();
  std::ofstream(scratch_ / "home1/watched/new photo.jpg") << "pixels";

  const std::string timer = WaitForRun("[Daily report][Other]", systemTime(minute + 30s));
  EXPECT_EQ(timer, "4201 [-e][-m][-l][-s][Daily report][Other]") << test::ReadFile(Records());
  Stop();
  ASSERT_LT(serviceNow(), changed + 58s) << "the service stopped too late for the test's plan";
  EXPECT_EQ(WaitForRun("[Photos]", Clock::now()), "");

  ahead += std::chrono::ceil<std::chrono::seconds>(
      std::max(changed + 62s - serviceNow(), Clock::duration::zero()));
  Start(ahead);
  EXPECT_EQ(WaitForRun("[Photos]", Clock::now() + 30s), "4201 [-e][-m][-l][-s][Photos]")
      << test::ReadFile(Records()) << test::ReadFile(scratch_ / "service.log");
  EXPECT_EQ(test::ReadFile(Records()).find(kOne.password), std::string::npos);
  ExpectStateKeepsNoPassword(kOne.password);
}

// Three daily events due at the same minute start the launcher once each,
// their jobs after "-s" as they were given, though each begins with a dash.
// The service's clock is set so that the minute comes a little after the
// events are added; once the service has stopped, its log and the stand-in
// launcher's records hold every start there was.
TEST_F(ServiceEndToEnd, EventsDueInOneMinuteStartTheLauncherOnceEachWithTheirJobsAsNames) {
  const Clock::time_point started = Clock::now();
  const std::chrono::seconds ahead = std::chrono::ceil<std::chrono::seconds>(
      std::chrono::ceil<std::chrono::minutes>(started + 20s) - 20s - started);
  const auto serviceNow = [&] { return Clock::now() + ahead; };
  Start(ahead);
  Console(kOne, {"add_user", "-l", kOne.name, "-p", "-"});
  const Clock::time_point minute = std::chrono::ceil<std::chrono::minutes>(serviceNow() + 1s);
  const time_t due = Clock::to_time_t(minute);
  tm local{};
  localtime_r(&due, &local);
  char date[16], time[8];
  std::strftime(date, sizeof date, "%d.%m.%Y", &local);
  std::strftime(time, sizeof time, "%H:%M", &local);
  const std::vector<std::string> jobs{"--help", "-e", "-dash job"};
  for (const std::string& job : jobs)
    Console(kOne, {"timer_event", "-l", kOne.name, "-p", "-", "-j", job, "-period", "daily", "-d",
                   date, "-t", time});
  ASSERT_LT(serviceNow(), minute) << "the events were added too late for the test's plan";

  for (const std::string& job : jobs)
    EXPECT_NE(WaitForRun("[" + job + "]", minute - ahead + 30s), "") << job;
  Stop();
  const std::string log = test::ReadFile(scratch_ / "service.log");
  const auto count = [&](const std::string& text) {
    size_t found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    return found;
  };
  for (int id = 1; id <= 3; ++id)
    EXPECT_EQ(count(" started for " + std::to_string(id) + " event\n"), 1u) << id << "\n" << log;
  // The launchers started may still be writing: a record comes of each start.
  const size_t starts = count(" - The synchronizer is being started for ");
  std::vector<std::string> records;
  for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline;) {
    std::istringstream lines(test::ReadFile(Records()));
    records.clear();
    for (std::string line; std::getline(lines, line);) records.push_back(line);
    if (records.size() >= starts) break;
    std::this_thread::sleep_for(50ms);
  }
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{"4201 [-e][-m][-l][-s][--help]",
                                               "4201 [-e][-m][-l][-s][-dash job]",
                                               "4201 [-e][-m][-l][-s][-e]"}));
}

TEST_F(ServiceEndToEnd, ARefusedLoginAndAStoppedServiceAreSaidInWords) {
  Start();
  std::string output;
  EXPECT_EQ(Console(kOne, "not the password", {"add_user", "-l", kOne.name, "-p", "-"}, output),
            1326 & 0xFF);
  EXPECT_EQ(output,
            "The function has been completed with error (52eh): The login was refused: the account "
            "name or the password is wrong\n");
  Stop();
  EXPECT_EQ(Console(kOne, kOne.password, {"enum_events_id", "-l", kOne.name, "-p", "-"}, output),
            2);
  EXPECT_EQ(output,
            "The function has been completed with error (2h): The service is not running: nothing "
            "listens on " + scratch_ / "service.socket" + "\n");
}

// Root watches a user's folder with that user's rights: another account's
// closed folder inside it is not watched, nor what lies below it. A tree of
// more folders than one event may take is not watched and the log says so,
// as it does when a watched tree grows past that many.
TEST_F(ServiceEndToEnd, AFolderEventWatchesOnlyWhatItsOwnerMayReadAndNoMoreThanItsShare) {
  const std::string watched = scratch_ / "home1/watched";
  for (const char* folder : {"mine", "mine/deeper", "theirs", "theirs/inner"})
    fs::create_directories(watched + "/" + folder);
  ASSERT_EQ(chown((watched + "/theirs").c_str(), kTwo.uid, kTwo.uid), 0);
  ASSERT_EQ(chmod((watched + "/theirs").c_str(), 0700), 0);
  // Exactly `count` folders, the root among them, 63 to a folder.
  const auto makeFolders = [](const std::string& root, size_t count) {
    fs::create_directories(root);
    size_t made = 1;
    for (size_t group = 0; made < count; ++group, ++made) {
      const std::string holder = root + "/" + std::to_string(group);
      fs::create_directory(holder);
      for (size_t leaf = 0; leaf < 63 && made + 1 < count; ++leaf, ++made)
        fs::create_directory(holder + "/" + std::to_string(leaf));
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) made -= entry.is_directory();
    return made;  // the root alone is left
  };
  // As many folders as an event may take, and one more.
  const size_t share = 8192;
  const std::string large = scratch_ / "home1/large";
  const std::string full = scratch_ / "home1/full";
  ASSERT_EQ(makeFolders(large, share + 1), 1u);
  ASSERT_EQ(makeFolders(full, share), 1u);

  Start();
  Console(kOne, {"add_user", "-l", kOne.name, "-p", "-"});
  for (const std::string& folder : {watched, large, full})
    Console(kOne, {"file_event", "-l", kOne.name, "-p", "-", "-j", "Photos", "-path", folder,
                   "-period", "10m"});
  const auto inodes = InotifyWatchedInodes(service_);
  for (const char* folder : {"", "/mine", "/mine/deeper"})
    EXPECT_TRUE(inodes.contains(InodeOf(watched + folder))) << folder;
  for (const char* folder : {"/theirs", "/theirs/inner"})
    EXPECT_FALSE(inodes.contains(InodeOf(watched + folder))) << folder;
  EXPECT_FALSE(inodes.contains(InodeOf(large)));
  EXPECT_TRUE(inodes.contains(InodeOf(full)));
  const std::string log = scratch_ / "service.log";
  EXPECT_NE(test::ReadFile(log).find("The folder \"" + large +
                                     "\" is not watched for user 4201: it holds more than 8192 "
                                     "folders\n"),
            std::string::npos)
      << test::ReadFile(log);

  fs::create_directories(full + "/one more");
  const std::string grown = "The folder \"" + full +
                            "\" watched for user 4201 holds more than 8192 folders now: those "
                            "made since are not watched\n";
  const auto deadline = Clock::now() + 20s;
  while (test::ReadFile(log).find(grown) == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(test::ReadFile(log).find(grown), std::string::npos) << test::ReadFile(log);
}

TEST_F(ServiceEndToEnd, AnotherUserWithTheRightPasswordGetsFiveAndLearnsNothing) {
  Start();
  Console(kOne, {"add_user", "-l", kOne.name, "-p", "-"});
  Console(kOne, {"timer_event", "-l", kOne.name, "-p", "-", "-j", "Daily report", "-period", "1d"});
  const std::vector<std::vector<std::string>> asks{
      {"enum_events_id", "-l", kOne.name, "-p", "-"},
      {"enum_event", "-l", kOne.name, "-p", "-", "-id", "1"},
      {"delete_event", "-l", kOne.name, "-p", "-", "-id", "1"},
      {"add_user", "-l", kOne.name, "-p", "-"},
      {"delete_user", "-l", kOne.name, "-p", "-"},
      {"timer_event", "-l", kOne.name, "-p", "-", "-j", "Theirs", "-period", "1m"}};
  for (const auto& words : asks) {
    std::string output;
    EXPECT_EQ(Console(kTwo, kOne.password, words, output), 5) << words[0] << ": " << output;
    EXPECT_EQ(output.find("id:"), std::string::npos) << output;
    EXPECT_EQ(output.find("Daily report"), std::string::npos) << output;
  }
  // User 1's event and credentials are as they were.
  std::string output;
  EXPECT_EQ(Console(kOne, kOne.password, {"enum_events_id", "-l", kOne.name, "-p", "-"}, output),
            0);
  EXPECT_EQ(output, "id: 1\n");
}

// Another user holds 200 connections: stalled ones, lengths beyond a page and
// the fuzz corpus's records sent as they are. User 1 is answered in time.
TEST_F(ServiceEndToEnd, AFloodOfAnotherUserLeavesUserOneAnswered) {
  std::vector<std::vector<uint8_t>> corpus;
  for (const auto& entry : fs::directory_iterator(std::string(QUELVAR_SOURCE_DIR) +
                                                  "/fuzz/corpus/field_record_fuzzer")) {
    const std::string bytes = test::ReadFile(entry.path());
    corpus.emplace_back(bytes.begin(), bytes.end());
  }
  ASSERT_FALSE(corpus.empty());
  Start();
  Console(kOne, {"add_user", "-l", kOne.name, "-p", "-"});

  int go[2], flooded[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(flooded), 0);
  // This process runs no other thread: the child may go on as it likes.
  const pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    close(flooded[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(kTwo.uid, kTwo.uid, kTwo.uid) != 0 ||
        setresuid(kTwo.uid, kTwo.uid, kTwo.uid) != 0)
      _exit(20);
    std::vector<std::unique_ptr<LocalConnection>> open;
    const std::vector<uint8_t> stalled{0x40, 0x00, 0x0A};
    const std::vector<uint8_t> oversized{0xFF, 0xFF, 0x0A, 0x00, 0x2D};
    for (size_t i = 0; i < 200; ++i) {
      auto connection = std::make_unique<LocalConnection>();
      if (connection->Connect(scratch_ / "service.socket", SocketPeers::kThisUserOrRoot) != S_OK)
        continue;
      const std::vector<uint8_t>& bytes = i % 3 == 0   ? stalled
                                          : i % 3 == 1 ? oversized
                                                       : corpus[i / 3 % corpus.size()];
      connection->SendAll(bytes.data(), bytes.size(), std::chrono::seconds(1));
      open.push_back(std::move(connection));
    }
    const uint8_t byte = 1;
    if (write(flooded[1], &byte, 1) != 1) _exit(21);
    uint8_t end = 0;
    [[maybe_unused]] const ssize_t closed = read(go[0], &end, 1);  // until the parent is done
    _exit(0);
  }
  ASSERT_GT(child, 0);
  close(go[0]);
  close(flooded[1]);
  uint8_t done = 0;
  ASSERT_EQ(read(flooded[0], &done, 1), 1);

  const auto asked = std::chrono::steady_clock::now();
  std::string output;
  EXPECT_EQ(Console(kOne, kOne.password, {"enum_events_id", "-l", kOne.name, "-p", "-"}, output), 0)
      << output;
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kRequestDeadline);

  close(go[1]);
  close(flooded[0]);
  EXPECT_EQ(WaitForExit(child), 0);
  EXPECT_EQ(Console(kOne, kOne.password, {"enum_events_id", "-l", kOne.name, "-p", "-"}, output), 0)
      << output;
}

}  // namespace
}  // namespace qv::test
