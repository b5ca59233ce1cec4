/*
 * Gives access to the profile document and finds the runner that holds it, walking from the
 * solution root through the work node. A step that yields nothing passes null on, so callers need
 * to test the final result alone.
 */
#include "engine/job/SlnDoProfileSync.h"

#include "engine/SlnRoot.h"
#include "engine/solution/FixedNodes.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"

QV_REGISTER_CLASS(CSlnDoProfileSync)

CSyncProfileDoc* CSlnDoProfileSync::GetProfileDoc() const {
  CSyncProfileDoc* document = m_ProfileDocPtr.Peek();
  // The pointer can still refer to a destroyed document, which is reported as null.
  return document && !document->IsDestroyed() ? document : nullptr;
}

void CSlnDoProfileSync::SetProfileDoc(CSyncProfileDoc* document) {
  m_ProfileDocPtr = CTTPtr<CSyncProfileDoc>(document);
}

void CSlnDoProfileSync::PostDelaySaveProfile() {}

namespace {

CFunc* LookupBelow(CFunc* node, const CID& classKey) {
  // Accepting null lets lookups be chained; a pending error stops the search before another
  // invoke.
  if (!node || node->IsDestroyed() || HasPendingError()) return nullptr;
  CFunc* found = InvokeGet1(node, M_SolutionTreeLookup, classKey).GetPtr();
  return found && !found->IsDestroyed() ? found : nullptr;
}

}  // namespace

CSlnDoProfileSync* FindProfileRunner() {
  // The node of the user's work below the root answers for the runner.
  CFunc* work = LookupBelow(CSlnRoot::Find(), C_CSlnDoWhatTheyWant);
  return dynamic_cast<CSlnDoProfileSync*>(LookupBelow(work, CSlnDoProfileSync::ClassKey()));
}

CSyncProfileDoc* FindProfileDoc() {
  CSlnDoProfileSync* runner = FindProfileRunner();
  return runner ? runner->GetProfileDoc() : nullptr;
}
