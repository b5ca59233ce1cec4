/*
 * Copies a choice option's text, number and choices, sharing the source's list instead of
 * duplicating it.
 */
#include "settings/options/CVRTOptionNode.h"

#include "framework/errors/ErrorReporting.h"

int CCVRTOptionNode::CopyFromOther(CFunc* other) {
  auto* source = dynamic_cast<CCVRTOptionNode*>(other);
  CopyFrom(source);
  TakeValueText();
  if (source) m_spChoices = source->m_spChoices;
  return HasPendingError() ? 1 : 0;
}
