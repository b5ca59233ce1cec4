#include "framework/core/TreeNesting.h"

#include "framework/errors/ErrorReporting.h"
#include "platform/Format.h"

namespace {

thread_local size_t t_nLevels = 0;

}  // namespace

CTreeNestingLevel::CTreeNestingLevel() : m_nLevel(++t_nLevels) {}

CTreeNestingLevel::~CTreeNestingLevel() { --t_nLevels; }

bool CTreeNestingLevel::TooDeep(const char* place) const {
  if (m_nLevel <= kMaxTreeNesting) return false;
  // Siblings at the same depth fail too; the walk is reported once.
  if (!HasPendingError())
    AddErrorMessage(
        qv::Format("%s: the objects are nested more than %zu levels deep", place, kMaxTreeNesting));
  return true;
}
