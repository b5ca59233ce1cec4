// The text of a service unit: a run of the user's service manager, or a
// long-running service of the machine's. Every text goes in as it is: the
// command's words are quoted and escaped so that each reaches the program as
// one argument, unchanged.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv {

struct ServiceUnit {
  std::string description;
  std::vector<std::string> command;  // the program's absolute path, then its arguments
};

// False when a text holds a control character or is no valid UTF-8, or when
// the command does not start with an absolute path.
bool ServiceUnitText(const ServiceUnit& unit, std::string& text);

// A unit's first lines, "[Unit]\nDescription=…\n"; false as above.
bool UnitDescriptionLines(const std::string& description, std::string& text);

// A service that tells the manager when it is ready and runs until stopped.
struct SystemServiceUnit {
  ServiceUnit unit;
  std::string comment;  // a line above the unit: what the service does
  std::vector<std::pair<std::string, std::string>> settings;  // more lines of [Service]
  std::string wantedBy;  // the target that starts it once enabled
};

// False as above, and when a comment, setting or target holds a control character.
bool SystemServiceUnitText(const SystemServiceUnit& service, std::string& text);

// The line "ExecStart=…\n" of the command; false as above.
bool ServiceExecStartLine(const std::vector<std::string>& command, std::string& line);

}  // namespace qv
