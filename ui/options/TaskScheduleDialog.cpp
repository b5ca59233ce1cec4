/*
 * Turns a schedule into one line of a list and a time text, and back again once the user accepts.
 * LineOf and ScheduleOfLine are inverses that both depend on the order in which DayLines builds
 * the list, so the three must change together. The dialog writes to the schedule it refers to only
 * after ReadTime accepts the text, and AskTaskSchedule hands it a copy, which reaches the caller
 * only when the dialog ends with kEndOk.
 */
#include "ui/options/TaskScheduleDialog.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/CID.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"
#include "ui/PageDialog.h"

namespace qv {
namespace {

using namespace schedule_dialog;
using Repeat = CalendarSchedule::Repeat;

constexpr int kEndOk = 1;
constexpr int kEndCancel = 2;
// The list's lines: every day, the seven days of the week, days 1 to 28 of
// the month and its last day.
constexpr int kWeekdayLines = 7;
constexpr int kMonthDayLines = 28;

int LineOf(const CalendarSchedule& schedule) {
  switch (schedule.repeat) {
    case Repeat::kWeekly:
      return schedule.day;
    case Repeat::kMonthly:
      return schedule.day == CalendarSchedule::kLastDay ? kWeekdayLines + kMonthDayLines + 1
                                                        : kWeekdayLines + schedule.day;
    case Repeat::kDaily:
      break;
  }
  return 0;
}

CalendarSchedule ScheduleOfLine(int line, int hour, int minute) {
  CalendarSchedule schedule;
  schedule.hour = hour;
  schedule.minute = minute;
  if (line >= 1 && line <= kWeekdayLines) {
    schedule.repeat = Repeat::kWeekly;
    schedule.day = line;
  } else if (line > kWeekdayLines) {
    schedule.repeat = Repeat::kMonthly;
    schedule.day =
        line > kWeekdayLines + kMonthDayLines ? CalendarSchedule::kLastDay : line - kWeekdayLines;
  }
  return schedule;
}

std::vector<std::string> DayLines() {
  std::vector<std::string> lines{GetLocText(CID("task_schedule_daily"))};
  for (int day = 1; day <= kWeekdayLines; ++day)
    lines.push_back(GetLocText(CID(Format("task_schedule_weekday_%d", day))));
  for (int day = 1; day <= kMonthDayLines; ++day)
    lines.push_back(GetLocText1(CID("task_schedule_month_day"), std::to_string(day)));
  lines.push_back(GetLocText(CID("task_schedule_last_day")));
  return lines;
}

// "7:05" or "07:05", from 00:00 to 23:59; false for anything else.
bool ReadTime(const std::string& text, int& hour, int& minute) {
  // Stays 0 if the scan stops before %n, which sscanf does not count in its result.
  int length = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d%n", &hour, &minute, &length) != 2) return false;
  const size_t colon = text.find(':');
  // The length check refuses trailing text such as "7:055", and the distance from the colon
  // demands two minute digits: "7:05" gives 4 - 1 = 3, "7:5" only 2. The character check refuses
  // the blanks and signs that %2d would accept.
  return static_cast<size_t>(length) == text.size() && text.size() - colon == 3 &&
         text.find_first_not_of("0123456789:") == std::string::npos && hour >= 0 && hour <= 23 &&
         minute >= 0 && minute <= 59;
}

class TaskScheduleDialog final : public PageDialog {
 public:
  explicit TaskScheduleDialog(CalendarSchedule& schedule) : m_Schedule(schedule) {}

 protected:
  void OnInitDialog() override {
    m_Model.caption = GetLocText(CID("task_schedule_caption"));
    m_Model.controls = {
        MakeDialogControl(kDays, DialogControlKind::List),
        MakeDialogControl(kTime, DialogControlKind::Edit,
                          Format("%02d:%02d", m_Schedule.hour, m_Schedule.minute)),
        MakeDialogControl(kOk, DialogControlKind::DefaultButton, GetLocText(CID("COMMAND_OK"))),
        MakeDialogControl(kCancel, DialogControlKind::Button, GetLocText(CID("COMMAND_CANCEL"))),
    };
    DialogControl& days = *m_Model.Find(kDays);
    days.entries = DayLines();
    days.selected = LineOf(m_Schedule);
    m_Model.status = GetLocText(CID("task_schedule_status"));
    m_Model.focus = kDays;
  }

  void OnEvent(const DialogEvent& event) override {
    if (event.action == DialogEvent::Action::Close || event.control == kCancel) {
      EndDialog(kEndCancel);
      return;
    }
    // A double click on a line of the list accepts the dialog just as OK does.
    const bool taken = event.control == kOk ||
                       (event.action == DialogEvent::Action::DoubleClick && event.control == kDays);
    if (!taken) return;
    const std::string& time = m_Model.Find(kTime)->text;
    int hour = 0, minute = 0;
    // A time that can't be read keeps the dialog open with m_Schedule untouched.
    if (!ReadTime(time, hour, minute)) {
      m_Model.status = GetLocText1(CID("task_schedule_bad_time"), time);
      m_Model.focus = kTime;
      Draw();
      return;
    }
    m_Schedule = ScheduleOfLine(std::max(m_Model.Find(kDays)->selected, 0), hour, minute);
    EndDialog(kEndOk);
  }

 private:
  // Not owned: the schedule must outlive the dialog.
  CalendarSchedule& m_Schedule;
};

}  // namespace

bool AskTaskSchedule(WindowHandle owner, CalendarSchedule& schedule) {
  CalendarSchedule edited = schedule;
  TaskScheduleDialog dialog(edited);
  if (dialog.DoModal(owner) != kEndOk) return false;
  schedule = edited;
  return true;
}

}  // namespace qv
