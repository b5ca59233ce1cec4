// The user's switch for the extension: on while the class key that the
// application's registration writes exists in the user's HKEY_CLASSES_ROOT.
// It is read at every menu, so switching needs no restart of the file manager.
#pragma once

namespace qv::ludmoor {

bool IsSwitchedOn();

}  // namespace qv::ludmoor
