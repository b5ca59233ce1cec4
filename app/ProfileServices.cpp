#include "app/ProfileServices.h"

#include "app/Splash.h"
#include "engine/profile/AllProfileWnds.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "ui/WndHandle.h"

namespace qv {
namespace {

constexpr CID C_CSlnDoWhatTheyWant("C_CSlnDoWhatTheyWant");

// The node below `parent` of the class key; null when there is none or the
// look-up left an error.
CFunc* LookupNode(CFunc* parent, const CID& classKey) {
  if (!IsAliveObject(parent)) return nullptr;
  const DaValue found = InvokeGet1(parent, M_SolutionTreeLookup, classKey);
  if (HasPendingError()) return nullptr;
  return IsAliveObject(found.GetPtr()) ? found.GetPtr() : nullptr;
}

// The root and the profile runner answer by class key; the profile window is
// the current profile's entry of the profile windows' registry.
class ClassKeyLookups final : public IProfileServices {
 public:
  CFunc* SolutionRoot() override { return CSlnRoot::Find(); }
  CFunc* ProfileNode() override {
    return LookupNode(LookupNode(SolutionRoot(), C_CSlnDoWhatTheyWant), C_CSlnDoProfileSync);
  }
  // Background work is paused for the whole application, which the root
  // switches; without a root nothing is paused.
  bool IsProfilePaused() override {
    CSlnRoot* root = CSlnRoot::Find();
    return root && root->IsProfilePaused() != 0;
  }
  int32_t ProfileGeneralStatus() override {
    CFunc* profile = ProfileNode();
    return profile ? static_cast<int32_t>(InvokeGet(profile, M_GetAggregatedGeneralStatus).GetInt())
                   : 0;
  }
  bool IsProfileWindowOpen() override {
    auto* registry = FindGlobalObject<CAllProfileWnds>();
    if (!registry || !registry->CurrentProfile()) return false;
    const auto* window = dynamic_cast<const CWndHandle*>(GetCurrentProfileWnd().Get());
    return window && window->Frame();
  }
  // Before the profile is loaded there is nothing to show yet.
  void ShowProfile() override {
    CloseSplashWindow();
    auto* registry = FindGlobalObject<CAllProfileWnds>();
    if (registry && registry->CurrentProfile()) registry->ShowProfile();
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
