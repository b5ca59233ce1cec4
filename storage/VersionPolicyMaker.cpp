/*
 * Forwards policy requests to one installed function pointer, whose constant initialisation keeps
 * a maker installed during library loading from being overwritten later.
 */
#include "storage/VersionPolicyMaker.h"

namespace qv {
namespace {

constinit VersionPolicyMaker g_Maker = nullptr;

}  // namespace

bool SetVersionPolicyMaker(VersionPolicyMaker make) {
  g_Maker = make;
  return true;
}

HRESULT MakeVersionPolicy(ISyncPhysicalSystem* system, ISyncAttributeMap* settings,
                          ISyncVersionPolicy** policy) {
  if (policy) *policy = nullptr;
  return g_Maker ? g_Maker(system, settings, policy) : E_NOTIMPL;
}

}  // namespace qv
