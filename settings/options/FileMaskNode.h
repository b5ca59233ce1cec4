// The mask node of a filter rule: the file mask and the criteria below it.
#pragma once

#include "settings/options/OptionNode.h"

// The rule's first child that is a filter mask node; none when it has none.
COptionNodePtr GetFileMaskNode(COptionNode* rule);
