#include "app/ProfileServices.h"

#include "app/ProfileWindows.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"

namespace qv {
namespace {

constexpr CID C_CSlnRoot("C_CSlnRoot");
constexpr CID C_CSlnDoWhatTheyWant("C_CSlnDoWhatTheyWant");
constexpr CID C_CSlnDoProfileSync("C_CSlnDoProfileSync");
constexpr CID M_SolutionTreeLookup("M_SolutionTreeLookup");

// The node below `parent` of the class key; null when there is none or the
// look-up left an error.
CFunc* LookupNode(CFunc* parent, const CID& classKey) {
  if (!IsAliveObject(parent)) return nullptr;
  const DaValue found = InvokeGet1(parent, M_SolutionTreeLookup, classKey);
  if (HasPendingError()) return nullptr;
  return IsAliveObject(found.GetPtr()) ? found.GetPtr() : nullptr;
}

// Until the profile runner is built there is no node that knows its status;
// the profile window is the registry's.
class ClassKeyLookups final : public IProfileServices {
 public:
  CFunc* SolutionRoot() override {
    CFunc* root = LookupGlobalObject(C_CSlnRoot).GetPtr();
    return IsAliveObject(root) ? root : nullptr;
  }
  CFunc* ProfileNode() override {
    return LookupNode(LookupNode(SolutionRoot(), C_CSlnDoWhatTheyWant), C_CSlnDoProfileSync);
  }
  bool IsProfilePaused() override { return false; }
  int32_t ProfileGeneralStatus() override { return 0; }
  bool IsProfileWindowOpen() override {
    const CAllProfileWnds* windows = FindGlobalObject<CAllProfileWnds>();
    return windows && windows->IsProfileExist();
  }
  void ShowProfile() override {
    if (CAllProfileWnds* windows = ObtainProfileWindows()) windows->ShowProfile();
  }
};

ClassKeyLookups g_lookups;
IProfileServices* g_services = &g_lookups;

}  // namespace

IProfileServices* SetProfileServices(IProfileServices* services) {
  IProfileServices* previous = g_services == &g_lookups ? nullptr : g_services;
  g_services = services ? services : &g_lookups;
  return previous;
}

IProfileServices& ProfileServices() { return *g_services; }

}  // namespace qv
