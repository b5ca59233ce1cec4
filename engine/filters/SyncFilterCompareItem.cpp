/*
 * Decides whether an item passes a job's filters by building a short-lived FilterItemView over the
 * item and the object's clock for each question. The constructor takes both lists from the
 * settings, and isItemPermission combines them; the other methods test a single definition, a plan
 * or a given list. Before a view is made, the item must be non-null and have a map of copies. The
 * flag handed to the view is true for an include test and false for an exclude test.
 */
#include "engine/filters/SyncFilterCompareItem.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/filters/FilterCriteria.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "settings/options/FileMaskNode.h"

namespace {

// A null list, a list without children and an empty one all count as no definitions.
bool HasDefinitions(COptionNode* list) {
  CUnivList* definitions = list ? list->GetChildList() : nullptr;
  return definitions && definitions->GetCount() > 0;
}

}  // namespace

CSyncFilterCompareItem::CSyncFilterCompareItem(CAssociationSettings* settings, FileTimeClock clock)
    : m_Clock(clock) {
  if (!QV_CHECK(settings != nullptr)) return;
  m_PermitionFilter = settings->PermitionFilter;
  m_ExclusionFilter = settings->ExclusionFilter;
  QV_CHECK(m_PermitionFilter.Peek() != nullptr);
  QV_CHECK(m_ExclusionFilter.Peek() != nullptr);
}

bool CSyncFilterCompareItem::isItemPermission(const ISyncFilterItem* item) const {
  if (!item || !item->HasCopyMap()) {
    QV_GENERAL_ERROR("Filter::CSyncFilterCompareItem::isItemPermission");
    return false;
  }
  const bool include = HasDefinitions(m_PermitionFilter.Peek());
  const bool exclude = HasDefinitions(m_ExclusionFilter.Peek());
  // With both lists empty the item passes without a view being built. With only an exclude list,
  // the include test is skipped and the item passes unless an exclude definition matches.
  if (!include && !exclude) return true;
  const qv::FilterItemView view(*item, m_Clock);
  if (include && !view.MatchesList(m_PermitionFilter.Peek(), true)) return false;
  return !exclude || !view.MatchesList(m_ExclusionFilter.Peek(), false);
}

bool CSyncFilterCompareItem::isItemMatchedByOneFilterDefinition(const ISyncFilterItem* item,
                                                                COptionNode* definition) const {
  // The check must come first: its false result keeps a null item from being dereferenced.
  return CanTestOneDefinition(item) &&
         qv::FilterItemView(*item, m_Clock).MatchesDefinition(definition, true);
}

bool CSyncFilterCompareItem::isItemMatchedByPlan(const ISyncFilterItem* item,
                                                 const qv::FilterDefinitionPlan& plan) const {
  return CanTestOneDefinition(item) && qv::FilterItemView(*item, m_Clock).MatchesPlan(plan, true);
}

bool CSyncFilterCompareItem::CanTestOneDefinition(const ISyncFilterItem* item) {
  if (item && item->HasCopyMap()) return true;
  QV_GENERAL_ERROR("Filter::CSyncFilterCompareItem::isItemMatchedByOneFilterDefinition");
  return false;
}

bool CSyncFilterCompareItem::IsItemMatchedByFilterList(COptionNode* list,
                                                       const ISyncFilterItem* item,
                                                       bool include) const {
  // An empty list matches nothing here, whereas an empty include list in isItemPermission lets the
  // item through. A missing item or map gives false without an error report.
  if (!item || !item->HasCopyMap() || !HasDefinitions(list)) return false;
  return qv::FilterItemView(*item, m_Clock).MatchesList(list, include);
}
