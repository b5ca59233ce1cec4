// The description of a filter definition that the options window shows: its
// mask and criteria in the localised texts, parts joined by "|".
#pragma once

#include <string>

#include "settings/options/OptionNode.h"

// Empty when the definition has no mask node.
std::string GetFilterDescription(COptionNode* definition);
