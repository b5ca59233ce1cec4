/*
 * Runs the built program as a child process and checks what can be seen from outside it: the text
 * it prints, its exit code and the shared libraries it names. The first test feeds it command
 * lines it must not recognise and compares the whole output with one expected text. The second
 * reads the program's dynamic section through readelf without starting it. Both find the program
 * through the path in QUELVAR_BRINDLEVANE.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Programs.h"

namespace qv::test {
namespace {

// The compiler joins these literals into one string, and the test compares it with the output in
// full, so each space, blank line and the two closing newlines count. A change to the program's
// usage text needs the same change here.
const char kBanner[] =
    "Command Line console\n\nUsage:\n\n\n"
    "brindlevane add_user               <-l login>\n"
    "                                   <-p password>\n\n"
    "brindlevane delete_user            <-l login>\n"
    "                                   <-p password>\n\n"
    "brindlevane change_password        <-l login>\n"
    "                                   <-op old password>\n"
    "                                   <-p new password>\n\n"
    "brindlevane drive_event            <-l login>\n"
    "                                   <-p password>\n"
    "                                   <-j <jobName1> | <jobID1> ...>\n"
    "                                   <-label volume label>\n"
    "                                   <-size volume size (in bytes)>\n"
    "                                   <-id serial number>\n\n"
    "brindlevane timer_event            <-l login>\n"
    "                                   <-p password>\n"
    "                                   <-j <jobName1> | <jobID1> ...>\n"
    "                                   <-period <one of the next formats> >\n"
    "                                        [Nm - N minutes]\n"
    "                                        [Nh - N hours]\n"
    "                                        [Nd - N days]\n"
    "                                        [daily - every day]\n"
    "                                        [weekly <1..7> - every the specified day of week]\n"
    "                                        [monthly <1..31 | last> - every the specified day of month]\n"
    "                                   [-d begin date <dd.mm.yyyy>]\n"
    "                                   [-t begin time <hh:mm>]\n\n"
    "brindlevane file_event             <-l login>\n"
    "                                   <-p password>\n"
    "                                   <-j <jobName1> | <jobID1> ...>\n"
    "                                   <-path \"full path\">\n"
    "                                   <-period <one of the next formats> >\n"
    "                                        [Nm - N minutes]\n"
    "                                        [Nh - N hours]\n"
    "                                        [Nd - N days]\n"
    "                                        [daily - every day]\n"
    "                                        [weekly <1..7> - every the specified day of week]\n"
    "                                        [monthly <1..31 | last> - every the specified day of month]\n"
    "                                   [-d begin date <dd.mm.yyyy>]\n"
    "                                   [-t begin time <hh:mm>]\n\n"
    "brindlevane delete_event           <-l login>\n"
    "                                   <-p password>\n"
    "                                   <-id event ID>\n\n"
    "brindlevane enum_event             <-l login>\n"
    "                                   <-p password>\n"
    "                                   <-id event ID>\n\n"
    "brindlevane enum_events_id         <-l login>\n"
    "                                   <-p password>\n\n"
    "brindlevane install\n\n"
    "brindlevane delete\n\n"
    "brindlevane start\n\n"
    "brindlevane stop\n\n";

// The first word list spells out its type because the loop deduces its element type from it; the
// bare braces after it are then converted to the same vector type. The empty list stands for a run
// with no arguments.
TEST(ServiceEntry, WithoutAKnownWordPrintsTheBanner) {
  // Words are matched in their own case only.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, {"ADD_USER", "-l", "a"}, {"Enum_Events_Id"}, {"INSTALL"},
        {"nothing"}}) {
    // The program's path comes first and the words follow, so the second round runs the path with
    // ADD_USER, -l and a.
    std::vector<std::string> command{QUELVAR_BRINDLEVANE};
    command.insert(command.end(), words.begin(), words.end());
    std::string output;
    // An unknown word still ends with exit code 0, so a caller can't tell this case by the code
    // alone.
    EXPECT_EQ(RunProgramWithInput(command, "", output), 0);
    EXPECT_EQ(output, kBanner);
  }
}

// The NEEDED entries name direct dependencies only; a library pulled in by another library does
// not show up here.
TEST(ServiceEntry, TheProgramLoadsNoDesktopLibrary) {
  const std::string needed = ToolOutput(std::string("readelf -d '") + QUELVAR_BRINDLEVANE + "'");
  // Without this check a failed readelf would leave nothing to search, and the checks below would
  // pass for no reason.
  ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  // These are name beginnings without a version, so libgtk matches libgtk-3.so.0 as well as
  // libgtk-4.so.1.
  for (const char* library : {"libgtk", "libgdk", "libxml2", "libcurl", "libglib", "libX11"})
    EXPECT_EQ(needed.find(library), std::string::npos) << library;
}

}  // namespace
}  // namespace qv::test
