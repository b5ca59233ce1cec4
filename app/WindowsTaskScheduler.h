// CWindowsTaskScheduler: the system task of a job, the application-wide object
// "C_CWindowsTaskScheduler". A job's task is a service of the user's service
// manager that starts the launcher to synchronise that job and end; it is made
// without a schedule, which the user gives it with a timer of the same name.
#pragma once

#include <string>

#include "framework/core/ClassRegistry.h"
#include "framework/core/StdFunc.h"

class CWindowsTaskScheduler : public CStdFunc {
  QV_DECLARE_CLASS(CWindowsTaskScheduler, CStdFunc)
 public:
  // True when the task exists already (it stays as it is) or was created, and
  // the console answered true. The task names the job by its name, or by its
  // 32-digit ID when the name holds a double quote. False when the unit
  // cannot be written, and for a job name the task cannot carry unchanged
  // (control characters, no valid UTF-8).
  bool RegisterTask(const CID& jobId, const std::string& jobName);
  // True when the job's task was deleted; false when it had none.
  bool DeleteTask(const CID& jobId);
};

// The system has no console of its tasks: nothing is started, and the answer
// is true so that a created task counts as created.
bool ShowTaskSchedulerConsole();
