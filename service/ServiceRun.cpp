/*
 * Runs the service from start to stop: builds its parts, serves requests on a thread of their own
 * while the calling thread waits for a termination signal, then takes everything down. RunService
 * has Start fill a RunningService, and after the signal JoinOrEnd bounds the wait for the request
 * thread. Later parts are handed references or raw pointers to earlier ones, so the order of
 * making and of releasing both matter.
 */
#include "service/ServiceRun.h"

#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/TerminationSignals.h"
#include "service/CredentialStore.h"
#include "service/DriveMonitor.h"
#include "service/EventManager.h"
#include "service/EventStarter.h"
#include "service/FolderWatcher.h"
#include "service/PamLogon.h"
#include "service/ProcessTracker.h"
#include "service/RequestChannel.h"
#include "service/RequestServer.h"
#include "service/ServiceLog.h"
#include "service/ServicePaths.h"
#include "service/TimerScheduler.h"

namespace qv {
namespace {

constexpr auto kThreadEndWait = std::chrono::seconds(30);

// The credential store and the starter are both given this one check, so both judge a password by
// the same rules.
uint32_t PamCheck(const std::string& user, const std::u16string& password) {
  return VerifyPamLogon(user, password);
}

// Everything the running service holds, made in order and ended in reverse.
struct RunningService {
  std::unique_ptr<IpcChannel> channel;
  std::unique_ptr<TimerScheduler> scheduler;
  std::unique_ptr<FolderWatcher> watcher;
  std::shared_ptr<DriveMonitor> drives;
  std::unique_ptr<ProcessTracker> tracker;
  std::unique_ptr<CredentialStore> credentials;
  std::unique_ptr<EventStarter> starter;
  std::shared_ptr<EventManager> events;
  std::unique_ptr<RequestServer> server;
};

// A failure returns at once and leaves the later members null; what was already made is released
// with the caller's struct. The order is fixed by what each part is given: the drive monitor takes
// the scheduler, the starter takes the credentials and the tracker.
uint32_t Start(RunningService& service) {
  if (const uint32_t result = IpcChannel::Create(IpcChannel::Side::kServer, service.channel))
    return ReportServiceFailure("CreateRequestChannel", result);
  if (const uint32_t result = TimerScheduler::Start(service.scheduler)) return result;
  if (const uint32_t result = FolderWatcher::Start(service.watcher)) return result;
  service.drives = DriveMonitor::Make(*service.scheduler);
  // Without the mount table's changes drive events never fire; the rest serves.
  if (service.drives->WatchMountTable() != 0)
    WriteServiceLog(LogType::kError, "The mount table cannot be watched: drive events do not fire");
  service.tracker = std::make_unique<ProcessTracker>();
  service.credentials = std::make_unique<CredentialStore>(PamCheck);
  service.starter = std::make_unique<EventStarter>(*service.credentials, PamCheck,
                                                   GetGuiProgramPath(), *service.tracker);
  if (const uint32_t result = EventManager::Start(
          {service.scheduler.get(), service.drives.get(), service.watcher.get(),
           service.starter.get()},
          service.events))
    return result;
  service.server =
      std::make_unique<RequestServer>(*service.channel, *service.events, *service.credentials);
  return 0;
}

// Ends the request thread; one that does not end in time ends the process.
void JoinOrEnd(std::thread& thread) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock hold(lock);
    // The predicate covers a thread that ended before this wait began: `done` is already true and
    // the wait returns at once.
    if (!ended.wait_for(hold, kThreadEndWait, [&] { return done; })) {
      WriteServiceLog(LogType::kError, "The request server did not end in time");
      // Skips destructors and exit handlers, since the stuck thread may still be using what they
      // would tear down.
      _exit(1);
    }
  });
  thread.join();
  {
    std::lock_guard hold(lock);
    done = true;
  }
  ended.notify_all();
  // The watchdog uses the locals above by reference, so it must end before they do.
  watchdog.join();
}

}  // namespace

uint32_t RunService() {
  RegisterEventLogSource();
  // Before any thread, so that every thread leaves the signals to the wait.
  std::unique_ptr<TerminationSignals> signals;
  try {
    signals = std::make_unique<TerminationSignals>();
  } catch (const std::system_error& error) {
    ReportServiceError("signalfd", error.code().value());
    CloseEventLogSource();
    return 1;
  }
  RunningService service;
  if (Start(service) != 0) {
    CloseEventLogSource();
    return 1;
  }
  std::thread requests([&] { service.server->Run(); });
  // Readiness is reported only once Start has built every part.
  sd_notify(0, "READY=1");
  while (!signals->Wait()) {
  }
  sd_notify(0, "STOPPING=1");

  // Stop comes before the join, which waits for Run to return. The channel and the server go only
  // afterwards, because the thread works with them until then.
  service.server->Stop();
  JoinOrEnd(requests);
  service.channel->Close();
  // The firing objects go with the manager, then the monitors.
  service.server.reset();
  service.events.reset();
  service.drives.reset();
  service.watcher.reset();
  // The scheduler's destructor joins its thread, so no OnTimer call runs past this line.
  service.scheduler.reset();
  service.tracker.reset();
  CloseEventLogSource();
  return 0;
}

}  // namespace qv
