// CWindowsTaskScheduler: the system task of a job, the application-wide object
// "C_CWindowsTaskScheduler". A job's task is a service of the user's service
// manager that starts the launcher to synchronise that job and end, and a
// timer of the same name that starts the service on the job's schedule.
#pragma once

#include <string>

#include "framework/core/ClassRegistry.h"
#include "framework/core/StdFunc.h"
#include "platform/ErrorCodes.h"
#include "platform/UserTimer.h"

class CWindowsTaskScheduler : public CStdFunc {
  QV_DECLARE_CLASS(CWindowsTaskScheduler, CStdFunc)
 public:
  // True when the task exists already (it stays as it is) or was created, and
  // the schedule dialog answered true. The task names the job by its name, or
  // by its 32-digit ID when the name holds a double quote. False when the
  // unit cannot be written, and for a job name the task cannot carry
  // unchanged (control characters, no valid UTF-8).
  bool RegisterTask(const CID& jobId, const std::string& jobName);
  // True when the job's task was deleted, its timer with it; false when it
  // had none.
  bool DeleteTask(const CID& jobId);
  // The task runs on `schedule` from now on: its service is written when it
  // is missing, its timer anew, and the user's service manager, over the
  // session bus, reads its units again, then enables and starts the timer
  // (again, when it ran). 0, or the Win32 code of the step that failed.
  qv::Win32Code ScheduleTask(const CID& jobId, const std::string& jobName,
                             const qv::CalendarSchedule& schedule);
  // The schedule of the job's timer; false when it has none, or one that
  // was not written here.
  bool TaskSchedule(const CID& jobId, qv::CalendarSchedule& schedule);
};

// Lets the user set when the job's task runs, in the dialog over the options
// window, and gives the task that schedule. True when no options window is
// there to show it over, when the user cancelled, and when the task took the
// schedule; false, once a box has said why, when it could not.
bool ShowTaskSchedulerConsole(CWindowsTaskScheduler& scheduler, const CID& jobId,
                              const std::string& jobName);
