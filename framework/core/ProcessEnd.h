// Objects left to the end of the process. When the application ends, a
// large graph freed object by object costs time and gives nothing back: the
// process's end frees its memory at once. User-interface thread only.
#pragma once

#include "framework/core/Func.h"

namespace qv {

// Holds the object until the process ends; its destructor never runs.
void KeepUntilProcessEnd(CSPtr object);

}  // namespace qv
