#include "app/WindowsTaskScheduler.h"

#include "app/LauncherCommand.h"
#include "framework/core/Globals.h"
#include "framework/values/KeyConversions.h"
#include "platform/ServiceUnitText.h"
#include "platform/UserUnits.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CWindowsTaskScheduler)

namespace {

constexpr CID kTaskCaptionKey("system_scheduler_task_caption");
constexpr const char* kSyncJobAndEndWords[] = {"-e", "-m", "-l", "-s"};

// "<product title>_{<32 hexadecimal digits of the ID>}".
std::string TaskName(const CID& jobId) {
  return CThreadGlobals::Instance().ApplicationName() + "_{" + qv::IDToHexText(jobId) + "}";
}

std::string TaskUnitFileName(const CID& jobId) {
  return qv::UnitNameOf(TaskName(jobId)) + ".service";
}

}  // namespace

bool CWindowsTaskScheduler::RegisterTask(const CID& jobId, const std::string& jobName) {
  const std::string unitFile = TaskUnitFileName(jobId);
  bool exists = false;
  if (qv::FindUserUnit(unitFile, exists) != qv::S_OK) return false;
  if (exists) return ShowTaskSchedulerConsole();

  const CThreadGlobals& globals = CThreadGlobals::Instance();
  qv::ServiceUnit unit;
  unit.description =
      GetLocText3(kTaskCaptionKey, globals.ApplicationName(), qv::IDToHexText(jobId), jobName);
  unit.command.push_back(qv::LauncherProgramPath());
  unit.command.insert(unit.command.end(), std::begin(kSyncJobAndEndWords),
                      std::end(kSyncJobAndEndWords));
  // The word "s" takes a job's ID as well: a name with a double quote, which
  // the command-line words cannot hold, goes as the ID.
  unit.command.push_back(jobName.find('"') == std::string::npos ? jobName : qv::IDToHexText(jobId));
  std::string text;
  if (!qv::ServiceUnitText(unit, text) || qv::WriteUserUnit(unitFile, text) != qv::S_OK)
    return false;
  return ShowTaskSchedulerConsole();
}

bool CWindowsTaskScheduler::DeleteTask(const CID& jobId) {
  return qv::RemoveUserUnit(TaskUnitFileName(jobId)) == qv::S_OK;
}

bool ShowTaskSchedulerConsole() { return true; }
