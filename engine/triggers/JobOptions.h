// Reading a job's options, and the option changes a job follows at once.
#pragma once

#include <cstdint>

#include "framework/core/FuncPtr.h"
#include "settings/options/IntOptionNode.h"

class CAssociationSettings;
class CSlnDoAssocSync;

namespace qv {

// An option that is missing counts as off, as 0.
template <typename Node>
int64_t OptionValue(const CTTPtr<Node>& option) {
  return option.Peek() ? option.Peek()->IntValue() : 0;
}
template <typename Node>
bool OptionIsOn(const CTTPtr<Node>& option) {
  return OptionValue(option) != 0;
}

// The job hears the change events of the options it acts on at once: the
// triggers, the direction, the propagation, the versioning policies and the
// filters. Subscribing again changes nothing.
void FollowOptionChanges(CAssociationSettings& settings, CSlnDoAssocSync& job);

}  // namespace qv
