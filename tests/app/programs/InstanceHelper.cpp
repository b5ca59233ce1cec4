// A start-up of the application reduced to its single-instance steps, for the
// tests that need a real second process:
//   instance_helper <journal> <hold file or -> <command-line words...>
// A second instance hands its line over and ends with 0. A first instance
// publishes its window, waits (holding the shared-memory mutex, as a start-up
// does) until the hold file exists, carries out its own line and runs the
// message loop until the line "quit" arrives. Every step is appended to the
// journal, one line each.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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
    if (const qv::ProcessId window = instance.PublishedWindow()) {
      instance.UnlockSharedMemory();
      const int queued =
          qv::IsProcessAlive(window) ? instance.SendCommandLineToInstance(line, window, 0) : 0;
      Note("sent " + pid + " " + std::to_string(queued));
      instance.UnlockSharedMemory();
      ReleaseGlobalObjects();
      return 0;
    }
  }
  instance.SetCommandLineHandler([&](const std::string& received, bool ownLine) {
    Note("line " + std::to_string(ownLine) + " " + received);
    if (received == "quit") CMessageLoop::Instance().Queue().PostQuit(0);
  });
  instance.PublishWindow();
  Note("first " + pid);
  if (hold != "-") WaitForFile(hold);
  instance.SendCommandLineToInstance(line, 0, 1);
  instance.UnlockSharedMemory();
  return app.Run();
}
