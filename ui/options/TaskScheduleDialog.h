// The dialog over the options window in which the user sets when a job's
// system task runs: every day, on one day of the week or of the month, at a
// time of day.
#pragma once

#include "platform/UserTimer.h"
#include "ui/Window.h"

namespace qv {

// The controls by id, and what the dialog shows of a schedule.
namespace schedule_dialog {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kDays = 3;  // a list: every day, a day of the week, a day of the month
inline constexpr int kTime = 4;  // an edit: hh:mm
}  // namespace schedule_dialog

// Shows the schedule over the owner's page for the user to change; true,
// and the schedule changed, when the user took it with OK.
bool AskTaskSchedule(WindowHandle owner, CalendarSchedule& schedule);

}  // namespace qv
