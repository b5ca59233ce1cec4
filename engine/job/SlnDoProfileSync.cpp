#include "engine/job/SlnDoProfileSync.h"

#include "engine/SlnRoot.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"

QV_REGISTER_CLASS(CSlnDoProfileSync)

CSyncProfileDoc* CSlnDoProfileSync::GetProfileDoc() const {
  CSyncProfileDoc* document = m_ProfileDocPtr.Peek();
  return document && !document->IsDestroyed() ? document : nullptr;
}

void CSlnDoProfileSync::SetProfileDoc(CSyncProfileDoc* document) {
  m_ProfileDocPtr = CTTPtr<CSyncProfileDoc>(document);
}

void CSlnDoProfileSync::PostDelaySaveProfile() {}

namespace {

CFunc* LookupBelow(CFunc* node, const CID& classKey) {
  if (!node || node->IsDestroyed() || HasPendingError()) return nullptr;
  CFunc* found = InvokeGet1(node, M_SolutionTreeLookup, classKey).GetPtr();
  return found && !found->IsDestroyed() ? found : nullptr;
}

}  // namespace

CSlnDoProfileSync* FindProfileRunner() {
  CFunc* root = LookupGlobalObject(CSlnRoot::ClassKey()).GetPtr();
  // The runner hangs below the root's fixed node of the user's work.
  CFunc* runner = LookupBelow(root, CSlnDoProfileSync::ClassKey());
  if (!runner)
    runner =
        LookupBelow(LookupBelow(root, CID("C_CSlnDoWhatTheyWant")), CSlnDoProfileSync::ClassKey());
  return runner ? dynamic_cast<CSlnDoProfileSync*>(runner) : nullptr;
}

CSyncProfileDoc* FindProfileDoc() {
  CSlnDoProfileSync* runner = FindProfileRunner();
  return runner ? runner->GetProfileDoc() : nullptr;
}
