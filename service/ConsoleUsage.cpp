/*
 * Prints usage text to standard output, mostly from constant tables. For a console word, the
 * matching entry gives a first line with program, word and login, then one line per option aligned
 * under the login. An option with a null name is a marker that expands into the period option and
 * its formats. A word without an entry prints nothing, while service words are printed as given,
 * with no lookup.
 */
#include "service/ConsoleUsage.h"

#include <cstdio>
#include <string>

#include "service/ServicePaths.h"

namespace qv {
namespace {

struct UsageOption {
  bool required;
  const char* name;
  const char* description;
};

constexpr UsageOption kPassword{true, "-p", "password"};
constexpr UsageOption kJobs{true, "-j", "<jobName1> | <jobID1> ..."};
constexpr UsageOption kEventId{true, "-id", "event ID"};
constexpr UsageOption kBeginDate{false, "-d", "begin date <dd.mm.yyyy>"};
constexpr UsageOption kBeginTime{false, "-t", "begin time <hh:mm>"};
// Stands for the period option and its formats.
constexpr UsageOption kPeriodBlock{true, nullptr, nullptr};

constexpr const char* kPeriodFormats[] = {
    "Nm - N minutes",
    "Nh - N hours",
    "Nd - N days",
    "daily - every day",
    "weekly <1..7> - every the specified day of week",
    "monthly <1..31 | last> - every the specified day of month",
};

struct CommandUsage {
  std::string_view word;
  // The list only refers to its elements. They live as long as the table below because its braces
  // initialize it directly; a list copied out of a temporary would dangle.
  std::initializer_list<UsageOption> options;
};

const CommandUsage kCommandUsages[] = {
    {"add_user", {kPassword}},
    {"delete_user", {kPassword}},
    {"change_password", {{true, "-op", "old password"}, {true, "-p", "new password"}}},
    {"drive_event",
     {kPassword,
      kJobs,
      {true, "-label", "volume label"},
      {true, "-size", "volume size (in bytes)"},
      {true, "-id", "serial number"}}},
    {"timer_event", {kPassword, kJobs, kPeriodBlock, kBeginDate, kBeginTime}},
    {"file_event",
     {kPassword, kJobs, {true, "-path", "\"full path\""}, kPeriodBlock, kBeginDate, kBeginTime}},
    {"delete_event", {kPassword, kEventId}},
    {"enum_event", {kPassword, kEventId}},
    {"enum_events_id", {kPassword}},
};

void PrintOption(const UsageOption& option) {
  // Angle brackets mark a required option, square ones an optional one; both formats take the same
  // arguments.
  std::printf(option.required ? "%35s<%s %s>\n" : "%35s[%s %s]\n", "", option.name,
              option.description);
}

}  // namespace

void PrintConsoleUsage(std::string_view word) {
  for (const auto& usage : kCommandUsages) {
    if (usage.word != word) continue;
    const std::string& program = GetProgramName();
    // The bracketed login starts in the same column for every word.
    const int width = 32 - static_cast<int>(word.size()) - static_cast<int>(program.size());
    // For an 8-letter program and "timer_event", width is 32 - 11 - 8 = 13, so 8 + 1 + 11 + 1 + 13
    // + 1 = 35 characters precede the bracket, as with the %35s in PrintOption.
    std::printf("%s %.*s %*s <%s %s>\n", program.c_str(), static_cast<int>(word.size()),
                word.data(), width, "", "-l", "login");
    for (const auto& option : usage.options) {
      if (option.name) {
        PrintOption(option);
        continue;
      }
      PrintOption({true, "-period", "<one of the next formats> "});
      for (const char* format : kPeriodFormats) std::printf("%40s[%s]\n", "", format);
    }
    std::printf("\n");
  }
}

void PrintServiceUsage(std::string_view word) {
  std::printf("%s %.*s\n", GetProgramName().c_str(), static_cast<int>(word.size()), word.data());
  std::printf("\n");
}

}  // namespace qv
