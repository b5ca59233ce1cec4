// One constant row of a settings class's option table: what the settings model
// gives the option node of the same name, and the page whose "restore defaults"
// resets it. The tables are built at compile time and never change.
#pragma once

#include <cstdint>

#include "framework/core/CID.h"

inline constexpr CID C_COptionNode("C_COptionNode");
inline constexpr CID C_CIntOptionNode("C_CIntOptionNode");
inline constexpr CID C_CIDOptionNode("C_CIDOptionNode");
inline constexpr CID C_CCVRTOptionNode("C_CCVRTOptionNode");
inline constexpr CID C_CFilterOptionNode("C_CFilterOptionNode");

struct COptionRecord {
  // The option's node name, member name and stored name; its change method is
  // "M_On" + name + "Changed".
  const char* name;
  // Only consulted when the settings model creates the node itself.
  CID nodeClass;
  int32_t nodeType;
  CID captionKey;      // NullCID: no caption
  CID descriptionKey;  // NullCID: no description
  // Decimal for integer nodes, 32 hex digits for key nodes, plain text
  // otherwise; never null.
  const char* defaultValue;
  int32_t page;
};

namespace qv {

// Node types: how the options page draws a node. Only 12 and 50 mean
// something to the program itself.
inline constexpr int32_t kNodeTypeHidden = 0;      // kept with the settings, never shown
inline constexpr int32_t kNodeTypeListEntry = 12;  // entry of a list or choice: movable, renamable
inline constexpr int32_t kNodeTypeTimeDefinition = 13;      // the definition of a chosen time
inline constexpr int32_t kNodeTypeAppPage = 14;             // page of the application options
inline constexpr int32_t kNodeTypeHeading = 16;             // heading of the rows that follow it
inline constexpr int32_t kNodeTypeFilterRule = 18;          // one rule of a filter list
inline constexpr int32_t kNodeTypeAddedErrorGroup = 19;     // an error group the user added
inline constexpr int32_t kNodeTypeJobPage = 30;             // page of the job options
inline constexpr int32_t kNodeTypeJobRoot = 32;             // root of a job's options
inline constexpr int32_t kNodeTypeEdit = 40;                // edit field
inline constexpr int32_t kNodeTypeChoiceEdit = 41;          // edit field of the choice before it
inline constexpr int32_t kNodeTypeButton = 50;              // pressing it sends "M_ButtonPressed"
inline constexpr int32_t kNodeTypeGroup = 60;               // group of options
inline constexpr int32_t kNodeTypeStatusCriterion = 62;     // the item states a rule takes
inline constexpr int32_t kNodeTypeAttributeCriterion = 63;  // the attributes a rule asks for
inline constexpr int32_t kNodeTypeFilterList = 64;          // list of filter rules
inline constexpr int32_t kNodeTypeGroupChoice = 70;     // choice of a group, its value as default
inline constexpr int32_t kNodeTypeChoiceWithEdit = 71;  // choice followed by an edit field
inline constexpr int32_t kNodeTypeChoiceWithFolder =
    72;                                        // choice with a folder field and browse button
inline constexpr int32_t kNodeTypeOnOff = 80;  // on/off, default "0" or "1"
inline constexpr int32_t kNodeTypeGoverningOnOff = 81;  // on/off that governs the rows after it
inline constexpr int32_t kNodeTypeCriterionChoice =
    82;                                           // choice of a criterion, with its own fields
inline constexpr int32_t kNodeTypeDropDown = 90;  // drop-down choice

}  // namespace qv
