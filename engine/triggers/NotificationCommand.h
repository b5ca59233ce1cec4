// The command line of a notification program, from the user's template and
// the values of its placeholders. The program is started from an argument
// vector: the template is split into words once (blanks separate, double
// quotes group), and each value goes into its word as plain data, so a job
// name or an error text from a server never becomes part of a command.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv {

struct Placeholder {
  std::string name;  // "%js%"
  std::string value;
};

struct NotificationCommand {
  std::vector<std::string> arguments;
  // The command line as the user reads it in the job's messages: each value
  // in its place, quoted where it holds blanks or special characters.
  std::string text;
  bool wait = false;  // the template held "%wait%"
};

inline constexpr char kWaitPlaceholder[] = "%wait%";

// Each placeholder fills its first occurrence in the template, in the order
// given; a value loses its trailing white space and its double quotes become
// apostrophes. The first "%wait%" is removed and asks to wait.
NotificationCommand MakeNotificationCommand(const std::string& pattern,
                                            const std::vector<Placeholder>& placeholders);

}  // namespace qv
