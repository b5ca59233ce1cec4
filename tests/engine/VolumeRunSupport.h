// A job whose folder R lies on a volume of its own (an image mounted on a
// loop device, in a child with its own mount namespace) beside L on the
// scratch folder. The child runs the job and the checks; its failures are
// printed by the child and reported here through its exit status.
#pragma once

#include <functional>
#include <string>

#include "tests/support/FolderRun.h"
#include "tests/support/LoopVolume.h"

namespace qv::test {

// Runs `checks` on a job over L and R on a fresh image of the file system
// `kind` that `make` writes to the file it is given; skips where such an
// image cannot be mounted.
void OnVolumeFolder(const LoopImage& kind, const std::function<bool(const std::string&)>& make,
                    const std::function<void(FolderRun&)>& checks);

}  // namespace qv::test
