#include "framework/core/FuncPtr.h"

#include <cstdio>
#include <cstdlib>

#include "framework/errors/Assert.h"

namespace qv {

void ReportUntypedObject(const char* className) {
  std::fprintf(stderr, "An object that is no %s was offered to a typed pointer\n", className);
  AssertFailed(__FILE__, __LINE__);
}

// The abort reaches the fatal-signal handler, which writes the crash report.
void EndOnNullAccess(const char* className) {
  std::fprintf(stderr, "Access through an empty pointer to %s\n", className);
  std::abort();
}

}  // namespace qv
