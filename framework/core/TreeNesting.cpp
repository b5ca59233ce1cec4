#include "framework/core/TreeNesting.h"

#include "framework/errors/ErrorReporting.h"
#include "platform/Format.h"
#include "platform/ThreadStack.h"

namespace {

thread_local size_t t_nLevels = 0;

// Stack kept free below a walk: room for the levels that unwind and for
// reporting why the walk stopped.
constexpr size_t kStackReserve = 256 * 1024;

}  // namespace

CTreeNestingLevel::CTreeNestingLevel() : m_nLevel(++t_nLevels) {}

CTreeNestingLevel::~CTreeNestingLevel() { --t_nLevels; }

bool CTreeNestingLevel::TooDeep(const char* place) const {
  const bool deeperThanAllowed = m_nLevel > kMaxTreeNesting;
  if (!deeperThanAllowed && qv::RemainingStackBytes() >= kStackReserve) return false;
  // Siblings at the same depth fail too; the walk is reported once.
  if (!HasPendingError())
    AddErrorMessage(
        deeperThanAllowed
            ? qv::Format("%s: the objects are nested more than %zu levels deep", place,
                         kMaxTreeNesting)
            : qv::Format("%s: the objects are nested more than this thread's stack holds", place));
  return true;
}
