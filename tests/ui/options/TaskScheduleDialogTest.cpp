// The dialog in which the user sets when a job's system task runs, drawn in
// a stand-in page whose user chooses the days and types the time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "tests/support/LocTestSupport.h"
#include "tests/ui/browse/BrowseTestSupport.h"
#include "ui/options/TaskScheduleDialog.h"

namespace qv::test {
namespace {

using namespace schedule_dialog;
using Repeat = CalendarSchedule::Repeat;

// The list's line of day 15 of each month: every day, seven days of the
// week, then days 1 to 28.
constexpr int kFifteenthLine = 1 + 7 + 14;

// Plays the dialog's user: each draw of the page runs the next step, and draws after the last step
// do nothing. The count of steps used belongs to the fixture, so a test that installs a second set
// must set it back to 0 first.
class TaskScheduleDialogTest : public testing::Test {
 protected:
  // The user's steps, one for each model drawn.
  void Steps(std::vector<std::function<void(const JsonValue&)>> steps) {
    // The steps are copied into the handler because the parameter is gone by the time the dialog
    // draws.
    host_.onDraw = [this, steps](const JsonValue& model) {
      if (drawn_ < steps.size()) steps[drawn_++](model);
    };
  }
  static std::string Text(const JsonValue& model, int id) {
    return ControlOf(model, id)->members.at("text")->text;
  }

  EnglishTexts english_;
  ScopedErrorContext context_;
  DialogPageHost host_;
  size_t drawn_ = 0;
};

TEST_F(TaskScheduleDialogTest, ShowsTheScheduleAndTakesTheDaysChosenAndTheTimeTyped) {
  CalendarSchedule schedule{Repeat::kWeekly, 3, 7, 5};
  std::vector<std::string> lines;
  int selected = -1;
  std::string time;
  Steps({[&](const JsonValue& model) {
    const JsonValue& days = *ControlOf(model, kDays);
    for (const auto& line : days.members.at("entries")->elements) lines.push_back(line->text);
    selected = static_cast<int>(days.members.at("selected")->number);
    time = Text(model, kTime);
    UserDoesWithText(model, "click", kOk, kFifteenthLine, kOk, kTime, "6:30");
  }});
  ASSERT_TRUE(AskTaskSchedule(kDialogOwner, schedule));
  // One line for every day, 7 weekdays, 28 days of the month and the last day make 37: indexes 0,
  // 1 to 7, 8 to 35 and 36.
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[0], "Every day");
  EXPECT_EQ(lines[3], "Every Wednesday");
  EXPECT_EQ(lines[kFifteenthLine], "On day 15 of each month");
  EXPECT_EQ(lines.back(), "On the last day of each month");
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(time, "07:05");
  EXPECT_EQ(OnCalendarOf(schedule), "*-*-15 06:30:00");
}

TEST_F(TaskScheduleDialogTest, ATimeThatIsNoneIsNamedAndTheDialogStays) {
  CalendarSchedule schedule;
  std::string status;
  Steps({[&](const JsonValue& model) {
           UserDoesWithText(model, "click", kOk, 7, kOk, kTime, "25:00");
         },
         [&](const JsonValue& model) {
           status = model.members.at("status")->text;
           UserDoesWithText(model, "dblclick", kDays, 36, kDays, kTime, "23:59");
         }});
  ASSERT_TRUE(AskTaskSchedule(kDialogOwner, schedule));
  EXPECT_EQ(status, "\"25:00\" is not a time hh:mm from 00:00 to 23:59.");
  // In a systemd calendar expression "~01" counts from the end of the month, so this is its last
  // day. The double click on the list accepted the dialog just as OK does.
  EXPECT_EQ(OnCalendarOf(schedule), "*-*~01 23:59:00");
}

TEST_F(TaskScheduleDialogTest, CancelledOrClosedTheScheduleStaysAsItWas) {
  for (const char* action : {"click", "close"}) {
    CalendarSchedule schedule{Repeat::kDaily, 1, 12, 0};
    // Without the reset the count would still be 1 in the second pass, the single step would be
    // skipped and nobody would close the dialog.
    drawn_ = 0;
    Steps({[&](const JsonValue& model) {
      UserDoesWithText(model, action, kCancel, 5, kCancel, kTime, "08:00");
    }});
    EXPECT_FALSE(AskTaskSchedule(kDialogOwner, schedule)) << action;
    // The step offers another line and 08:00, so a dialog that wrote into the schedule before it
    // was accepted would show here.
    EXPECT_EQ(OnCalendarOf(schedule), "*-*-* 12:00:00") << action;
  }
}

}  // namespace
}  // namespace qv::test
