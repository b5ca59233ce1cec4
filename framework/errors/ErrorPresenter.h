// How an error reaches the user. The error-report layer installs its presenter
// when the library loads; without one an error shows as its plain box.
#pragma once

#include "framework/core/Func.h"

namespace qv {

// Shows the error; false when it could not be shown.
using ErrorPresenter = bool (*)(const CSPtr& error);
void SetErrorPresenter(ErrorPresenter presenter);
bool PresentError(const CSPtr& error);

}  // namespace qv
