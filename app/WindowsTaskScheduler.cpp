/*
 * Gives a job a service unit and a timer unit of the user's service manager, so that the launcher
 * is started for it on a schedule. RegisterTask writes the service and opens the dialog; the
 * dialog's answer goes to ScheduleTask, which writes the timer and has the manager take it up.
 * TaskSchedule reads the schedule back from the timer file, and DeleteTask removes both units. The
 * object itself keeps no task state: the unit files are the record, found again by names built
 * from the job's ID.
 */
#include "app/WindowsTaskScheduler.h"

#include "app/LauncherCommand.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorBox.h"
#include "framework/values/KeyConversions.h"
#include "platform/ServiceUnitText.h"
#include "platform/SystemManager.h"
#include "platform/UserUnits.h"
#include "settings/localisation/LocText.h"
#include "ui/options/OptionHandle.h"
#include "ui/options/TaskScheduleDialog.h"

QV_REGISTER_CLASS(CWindowsTaskScheduler)

namespace {

constexpr CID kTaskCaptionKey("system_scheduler_task_caption");
// The job is appended after these words, so "-s" has to stay last: the launcher takes every word
// after it as a job's name, and an "-e" behind it would be read as a job.
constexpr const char* kSyncJobAndEndWords[] = {"-e", "-m", "-l", "-s"};
// The schedule the dialog offers a task without a timer.
constexpr qv::CalendarSchedule kFirstSchedule{qv::CalendarSchedule::Repeat::kDaily, 1, 12, 0};

// "<product title>_{<32 hexadecimal digits of the ID>}".
std::string TaskName(const CID& jobId) {
  return CThreadGlobals::Instance().ApplicationName() + "_{" + qv::IDToHexText(jobId) + "}";
}

std::string TaskUnitFileName(const CID& jobId) {
  return qv::UnitNameOf(TaskName(jobId)) + ".service";
}

// Shares its stem with the service file. TimerUnitText is given no unit name, so the equal names
// tie the timer to its service.
std::string TaskTimerFileName(const CID& jobId) {
  return qv::UnitNameOf(TaskName(jobId)) + ".timer";
}

std::string TaskDescription(const CID& jobId, const std::string& jobName) {
  const CThreadGlobals& globals = CThreadGlobals::Instance();
  return GetLocText3(kTaskCaptionKey, globals.ApplicationName(), qv::IDToHexText(jobId), jobName);
}

// The task's service, written when it is missing: an existing one stays as it is.
bool WriteTaskService(const CID& jobId, const std::string& jobName) {
  const std::string unitFile = TaskUnitFileName(jobId);
  bool exists = false;
  // A failed look-up does not count as a missing unit: it ends the call, so nothing is written
  // over a service that may be there.
  if (qv::FindUserUnit(unitFile, exists) != qv::S_OK) return false;
  if (exists) return true;
  qv::ServiceUnit unit;
  unit.description = TaskDescription(jobId, jobName);
  unit.command.push_back(qv::LauncherProgramPath());
  unit.command.insert(unit.command.end(), std::begin(kSyncJobAndEndWords),
                      std::end(kSyncJobAndEndWords));
  // The word "s" takes a job's ID as well: a name with a double quote, which
  // the command-line words cannot hold, goes as the ID.
  unit.command.push_back(jobName.find('"') == std::string::npos ? jobName : qv::IDToHexText(jobId));
  std::string text;
  return qv::ServiceUnitText(unit, text) && qv::WriteUserUnit(unitFile, text) == qv::S_OK;
}

}  // namespace

bool CWindowsTaskScheduler::RegisterTask(const CID& jobId, const std::string& jobName) {
  // The service is written before the dialog opens, so a user who cancels leaves a task without a
  // timer, and the result is still true.
  return WriteTaskService(jobId, jobName) && ShowTaskSchedulerConsole(*this, jobId, jobName);
}

bool CWindowsTaskScheduler::DeleteTask(const CID& jobId) {
  const std::string timer = TaskTimerFileName(jobId);
  bool timed = false;
  if (qv::FindUserUnit(timer, timed) != qv::S_OK) timed = false;
  // The files go also when the manager cannot be reached: it forgets a
  // timer whose file went when it next reads its units.
  qv::SystemManager manager;
  const bool reached = timed && manager.Open(qv::BusKind::kSession) == 0;
  // Stopped and disabled while the timer's file still exists; the reload waits until both files
  // are gone, so that the manager drops them in one reading.
  if (reached) {
    manager.StopUnit(timer);
    manager.DisableUnitFile(timer);
  }
  if (timed) qv::RemoveUserUnit(timer);
  const bool deleted = qv::RemoveUserUnit(TaskUnitFileName(jobId)) == qv::S_OK;
  if (reached) manager.Reload();
  return deleted;
}

qv::Win32Code CWindowsTaskScheduler::ScheduleTask(const CID& jobId, const std::string& jobName,
                                                  const qv::CalendarSchedule& schedule) {
  const std::string timer = TaskTimerFileName(jobId);
  std::string text;
  if (!WriteTaskService(jobId, jobName) ||
      !qv::TimerUnitText(TaskDescription(jobId, jobName), schedule, text))
    return qv::kWin32InvalidParameter;
  if (const qv::HRESULT written = qv::WriteUserUnit(timer, text); written != qv::S_OK)
    return qv::Win32CodeOf(written);
  qv::SystemManager manager;
  qv::Win32Code result = manager.Open(qv::BusKind::kSession);
  // Each step runs only when the one before gave 0. The reload comes first because the manager
  // must read the new timer file before it can enable it, and the restart makes a timer that was
  // already running take the new schedule.
  if (result == 0) result = manager.Reload();
  if (result == 0) result = manager.EnableUnitFile(timer);
  if (result == 0) result = manager.RestartUnit(timer);
  return result;
}

bool CWindowsTaskScheduler::TaskSchedule(const CID& jobId, qv::CalendarSchedule& schedule) {
  std::string text;
  return qv::ReadUserUnit(TaskTimerFileName(jobId), text) == qv::S_OK &&
         qv::ScheduleOfTimerText(text, schedule);
}

bool ShowTaskSchedulerConsole(CWindowsTaskScheduler& scheduler, const CID& jobId,
                              const std::string& jobName) {
  COptionHandle* options = COptionHandle::Open();
  if (!options || options->GetWindow() == qv::kNoWindow) return true;
  qv::CalendarSchedule schedule = kFirstSchedule;
  // The result is not needed: when the timer file cannot be read, the parser is not called and
  // kFirstSchedule stays as the dialog's proposal.
  scheduler.TaskSchedule(jobId, schedule);
  if (!qv::AskTaskSchedule(options->GetWindow(), schedule)) return true;
  const qv::Win32Code result = scheduler.ScheduleTask(jobId, jobName, schedule);
  if (result == 0) return true;
  qv::ErrorBoxRequest box;
  box.owner = static_cast<int64_t>(options->GetWindow());
  box.caption = CThreadGlobals::Instance().ApplicationName();
  box.text = GetLocText1(CID("task_schedule_failed"), qv::SystemErrorText(result));
  box.icon = qv::BoxIcon::Error;
  qv::ShowErrorBox(box);
  return false;
}
