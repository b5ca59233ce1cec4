// The option changes a job follows at once; reading its options is
// engine/job/OptionValues.h.
#pragma once

#include "engine/job/OptionValues.h"

class CAssociationSettings;
class CSlnDoAssocSync;

namespace qv {

// The job hears the change events of the options it acts on at once: the
// triggers, the direction, the propagation, the versioning policies and the
// filters. Subscribing again changes nothing.
void FollowOptionChanges(CAssociationSettings& settings, CSlnDoAssocSync& job);

}  // namespace qv
