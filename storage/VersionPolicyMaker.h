// The version policies are made by the drive layer; a backend of another
// layer reaches them through this hook, which that layer installs when the
// library loads.
#pragma once

#include "storage/SyncPhysicalSystem.h"

namespace qv {

using VersionPolicyMaker = HRESULT (*)(ISyncPhysicalSystem* system, ISyncAttributeMap* settings,
                                       ISyncVersionPolicy** policy);

bool SetVersionPolicyMaker(VersionPolicyMaker make);
// The installed maker's answer; E_NOTIMPL when none is installed.
HRESULT MakeVersionPolicy(ISyncPhysicalSystem* system, ISyncAttributeMap* settings,
                          ISyncVersionPolicy** policy);

}  // namespace qv
