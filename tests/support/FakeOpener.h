// A stand-in "xdg-open" early in PATH while it lives: it writes its argument
// count and its first argument ("1|<address>") into a pipe the test reads.
#pragma once

#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

class FakeOpener {
 public:
  FakeOpener();
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // What the opener got, once it has ended; empty when it was not started.
  std::string Received();

 private:
  ScratchFolder scratch_;
  ScopedEnvironment path_;
  int reader_ = -1;
};

}  // namespace qv::test
