// A start-up of the application reduced to its single-instance steps, for the
// tests that need a real second process:
//   instance_helper <journal> <hold file or -> <command-line words...>
// A second instance hands its line over and ends with 0. A first instance
// publishes its window, waits (holding the shared-memory mutex, as a start-up
// does) until the hold file exists, carries out its own line and the lines it
// took over, and runs the message loop until the line "quit" arrives; then it
// ends as the application does, its window withdrawn first. The line
// "holdquit" ends the loop too, but waits, once the quit is posted, until
// the file $QUELVAR_HELPER_QUIT_HOLD exists; an instance that ends waits
// with its window withdrawn, still owning the block, until the file
// $QUELVAR_HELPER_END_HOLD exists. Every step is appended to the journal, one
// line each.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/MainApp.h"
#include "app/StartCommandLine.h"
#include "framework/core/Globals.h"
#include "framework/threads/MessageLoop.h"

namespace {

std::string g_journal;

void Note(const std::string& entry) {
  const int fd = open(g_journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string line = entry + "\n";
  (void)!write(fd, line.data(), line.size());
  close(fd);
}

void WaitForFile(const std::string& path) {
  while (!std::filesystem::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void WaitForFileNamedBy(const char* variable) {
  if (const char* path = std::getenv(variable); path && *path) WaitForFile(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  g_journal = argv[1];
  const std::string hold = argv[2];
  const std::string line = JoinCommandLineWords(std::vector<std::string>(argv + 3, argv + argc));
  const std::string pid = std::to_string(getpid());

  CMainApp& app = CMainApp::Instance();
  if (!app.InitInstance()) return -1;
  CSingleInstance& instance = app.SingleInstance();
  Note("start " + pid + " " + line);
  instance.LockSharedMemory();
  Note("mutex " + pid + " " + line);
  if (!instance.CreateInstanceObjects()) {
    const CSingleInstance::Handover handover = instance.HandOver(line);
    if (handover == CSingleInstance::Handover::kTimedOut) {
      Note("timed out " + pid);
      ReleaseGlobalObjects();
      return 1;
    }
    if (handover != CSingleInstance::Handover::kFirst) {
      Note("sent " + pid + " " + (handover == CSingleInstance::Handover::kTaken ? "1" : "0"));
      ReleaseGlobalObjects();
      return 0;
    }
  }
  instance.SetCommandLineHandler([&](const std::string& received, bool ownLine) {
    Note("line " + std::to_string(ownLine) + " " + received);
    if (received == "quit" || received == "holdquit") CMessageLoop::Instance().Queue().PostQuit(0);
    if (received != "holdquit") return;
    Note("quitting " + pid);
    WaitForFileNamedBy("QUELVAR_HELPER_QUIT_HOLD");
  });
  instance.PublishWindow();
  Note("first " + pid);
  if (hold != "-") WaitForFile(hold);
  instance.SendCommandLineToInstance(line, 0, 1);
  instance.CarryOutInheritedLines();
  instance.UnlockSharedMemory();
  const int code = CMessageLoop::Instance().Run();
  instance.WithdrawWindow();
  Note("withdrawn " + pid);
  WaitForFileNamedBy("QUELVAR_HELPER_END_HOLD");
  app.ExitInstance();
  return code;
}
