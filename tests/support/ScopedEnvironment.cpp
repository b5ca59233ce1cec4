/*
 * Holds one environment variable for a scope; one that was unset before ends unset, not empty.
 */
#include "tests/support/ScopedEnvironment.h"

#include <stdlib.h>

namespace qv::test {

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)) {
  // Copied before Set, which may overwrite getenv's text.
  if (const char* old = getenv(name_.c_str())) old_ = old;
  Set(std::move(value));
}

ScopedEnvironment::~ScopedEnvironment() { Set(old_); }

void ScopedEnvironment::Set(std::optional<std::string> value) {
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace qv::test
