/*
 * Answers the switch by trying to open the class key for reading; any failure counts as off.
 */
#include "extension/ExtensionSwitch.h"

#include <string>

#include "platform/InstalledNames.h"
#include "platform/Registry.h"

namespace qv::ludmoor {

bool IsSwitchedOn() {
  RegKey classKey;
  return classKey.Open(RegHive::ClassesRoot, "CLSID\\" + std::string(kLudmoorClsid),
                       RegOpenMode::Read) == kRegOk;
}

}  // namespace qv::ludmoor
