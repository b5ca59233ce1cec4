// The rules of a job that decide what a failed operation does (stop the job,
// ask, skip, retry automatically) by the failure's error group, and the
// warning rules the item controller asks for risky actions. Runs the user
// started take the "man" rules, automatic runs the "aut" ones.
#pragma once

#include <cstdint>

#include "engine/operations/WarningKinds.h"
#include "settings/options/OptionNode.h"

class CSlnDoAssocSync;

// Handling modes of an error rule.
enum ErrorHandlingMode : int32_t {
  kHandlingStop = 0,
  kHandlingAsk = 1,
  kHandlingSkip = 2,
  kHandlingAutomaticRetry = 3
};

// The integer rule node of the group; empty when the job has none.
COptionNodePtr GetManagementError(CSlnDoAssocSync* job, int32_t group);
// The warning rule node of the kind 0 to 3; empty for any other kind.
COptionNodePtr GetManagementWarning(CSlnDoAssocSync* job, int32_t kind);
// The rule's mode; 0 without a rule.
int32_t GetManagementWarningMode(CSlnDoAssocSync* job, int32_t kind);
// The integer value of a rule node; false when it is none.
bool RuleNodeValue(const COptionNodePtr& rule, int64_t& value);
