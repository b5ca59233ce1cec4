#include "settings/options/FileMaskNode.h"

#include "framework/errors/GeneralError.h"
#include "settings/options/FilterOptionNode.h"

COptionNodePtr GetFileMaskNode(COptionNode* rule) {
  if (!rule || !rule->GetChildList()) {
    QV_GENERAL_ERROR("Filter::GetFileMaskNode");
    return COptionNodePtr();
  }
  // Asked once per item and definition by the filters: walk the children in
  // place rather than copying the list.
  CUnivList* children = rule->GetChildList();
  for (Position at = children->GetHeadPosition(); at;)
    if (COptionNode* child = qv::OptionNodeOf(children->GetNext(at));
        child && child->GetClassKey() == CFilterOptionNode::ClassKey())
      return COptionNodePtr(child);
  return COptionNodePtr();
}
