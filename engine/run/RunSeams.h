// What the run asks of the item controllers and of the opening of a run's
// trees. Until those land these are their least forms: the children are
// not told anything, and the trees open as below.
#pragma once

class CSlnDoAssocSync;

namespace qv::run {

// Every item controller below the job may go on to synchronise.
void NotifyEverybodyReadyToSynchronize(CSlnDoAssocSync& job);

}  // namespace qv::run
