// Environment variables set (or, with no value, unset) for one scope and put
// back as they were when it ends.
#pragma once

#include <optional>
#include <string>

namespace qv::test {

class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Sets the variable again within the same scope; the end restores the value
  // from before the scope.
  void Set(std::optional<std::string> value);

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qv::test
