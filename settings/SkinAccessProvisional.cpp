// Stand-in until the skin support serves this: the default skin alone.
#include "settings/SkinAccess.h"

namespace qv {

bool InstalledSkinNames(std::vector<std::string>& names) {
  names = {"default"};
  return true;
}

}  // namespace qv
