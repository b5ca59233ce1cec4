// The text of a service unit for the user's service manager. Every text goes
// in as it is: the command's words are quoted and escaped so that each reaches
// the program as one argument, unchanged.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct ServiceUnit {
  std::string description;
  std::vector<std::string> command;  // the program's absolute path, then its arguments
};

// False when a text holds a control character or is no valid UTF-8, or when
// the command does not start with an absolute path.
bool ServiceUnitText(const ServiceUnit& unit, std::string& text);

}  // namespace qv
