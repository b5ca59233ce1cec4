// What the options window and the find window do alike with the option
// nodes their pages edit: a value set only when the node's pattern takes it,
// the date fields of the modification-time criteria, and the button that
// opens a filter's further criteria. The handle named is the calling
// window's; the page calls go to its page.
#pragma once

#include <string_view>
#include <vector>

#include "settings/options/OptionNode.h"

class CApplicationConstantDefinition;

namespace qv::options {

// The window's page function with the values as its arguments, in order;
// its answer under "PR_Def", nothing when the page is not there or gave none.
DaValue CallPageFunction(CFunc* handle, std::string_view function,
                         const std::vector<DaValue>& arguments);

// The date constants of the user's locale, built on first use; null, with a
// General Error, when they cannot be had.
CApplicationConstantDefinition* DateConstants();

// Whether the text matches the node's pattern as the program reads it
// (ECMAScript); true for a node without pattern.
bool MatchesPattern(const COptionNode& node, std::string_view text);

// "M_SetNodeValue": "PR_Def" the node, "PR_Value" the value. A node with a
// pattern takes only a value that the program and the page's
// "ExtStringMatch" both accept; the answer is the node's value after, and
// nothing for a refused value.
void OnSetNodeValue(CFunc* handle, DaValueList& in, DaValueList& out);
// "M_OnFile_TimeStringChanged": the edited date text takes its file time
// into the bound's first child when it reads as a date.
void OnFileTimeStringChanged(const DaValue& sender);
// Prepares the two bounds of the node's "Modification_time" criterion.
void SetupModificationTimeFields(CFunc* handle, COptionNode* node,
                                 CApplicationConstantDefinition* constants);
void SetupDateBound(CFunc* handle, COptionNode* bound, CApplicationConstantDefinition* constants);
// "AdvancedBtn" as the filter's first child; false, reported, when none is made.
bool CreateAdvancedButton(COptionNodePtr& button, COptionNode* filter);
// Opens or closes the further criteria of the button's parent.
void OnAdvancedFilterButtonClick(CFunc* handle, DaValueList& in);

}  // namespace qv::options
