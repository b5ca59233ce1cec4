/*
 * Answers class-key lookups from the root's own children; a non-key value or unknown key leaves
 * the output unset.
 */
#include "engine/SlnRoot.h"

#include "framework/errors/Assert.h"

QV_REGISTER_CLASS(CSlnRoot)
QV_REGISTER_METHOD(CSlnRoot, SolutionTreeLookup)

void CSlnRoot::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  if (!QV_CHECK(in.Count() > 1)) return;
  const DaValue classKey = in.LookupByKey(PR_Def);
  if (!classKey.IsKey()) return;
  if (const CSPtr node = GetChildSolution(classKey)) out.SetDef(DaValue(node));
}
