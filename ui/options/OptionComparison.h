// Whether two option trees hold the same options: the same names and values,
// node by node, in order. The windows' own buttons and links are no options,
// the entries of a choice list are only what it offers (the folders of the
// winner's list are not even stored), and the text of a date only shows the
// time stored beside it, so none of them counts; without that every page
// would read as changed once it is shown.
#pragma once

#include "settings/options/OptionNode.h"

namespace qv::options {

bool SameOptions(COptionNode* one, COptionNode* other);

}  // namespace qv::options
