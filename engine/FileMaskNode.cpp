/*
 * Finds the first direct child of a rule that is a filter option; a missing child list is
 * reported, a missing filter option is not.
 */
#include "engine/FileMaskNode.h"

#include "framework/GeneralError.h"
#include "settings/FilterOptionNode.h"

COptionNodePtr GetFileMaskNode(COptionNode* rule) {
  if (!rule || !rule->GetChildList()) {
    QV_GENERAL_ERROR("Filter::GetFileMaskNode");
    return COptionNodePtr();
  }
  for (const COptionNodePtr& child : rule->ChildNodes())
    if (child.Peek() && child.Peek()->GetClassKey() == CFilterOptionNode::ClassKey()) return child;
  return COptionNodePtr();
}
