#include "settings/options/FileMaskNode.h"

#include "framework/errors/GeneralError.h"
#include "settings/options/FilterOptionNode.h"

COptionNodePtr GetFileMaskNode(COptionNode* rule) {
  if (!rule || !rule->GetChildList()) {
    QV_GENERAL_ERROR("Filter::GetFileMaskNode");
    return COptionNodePtr();
  }
  for (const COptionNodePtr& child : rule->ChildNodes())
    if (child.Peek() && child.Peek()->GetClassKey() == CFilterOptionNode::ClassKey()) return child;
  return COptionNodePtr();
}
