// Location paths as the sync model holds them until the location classes
// exist: a path is a list whose items are its legs, the first naming the
// device, the last the innermost storage; each leg keeps its settings as
// members ("LoginName" and the like).
#pragma once

#include "framework/containers/UnivList.h"

// The innermost leg of the path; none for an empty path or a value that is no path.
CSPtr LastLegOfPath(CFunc* path);
// Appends the legs of the path, in order, to the list; false when the value is no path.
bool AppendPathLegs(CFunc* path, CFuncListBase& legs);
