// The name an item state records, whichever form it has.
#pragma once

#include <string>

class CSyncItemBaseCharacteristics;

namespace qv {

// The file name of a path form, or of an attribute map's name attribute;
// empty when the state records none.
std::string StateName(CSyncItemBaseCharacteristics* state);

}  // namespace qv
