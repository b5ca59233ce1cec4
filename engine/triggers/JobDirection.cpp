// The direction of a job and the propagation of deletions and modifications.
// A propagation that is held back is a rule of the exclusion filter that
// leaves out changed (or deleted) items of any name.
#include "engine/triggers/JobDirection.h"

#include <optional>

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/triggers/JobOptions.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "settings/model/JobOptionTable.h"
#include "settings/options/FileMaskNode.h"

namespace {

enum class Propagation { kDeletion, kModification };

// Null without settings or without the option, so callers check it before use.
CIDOptionNode* DirectionOption(const CSlnDoAssocSync& job) {
  return job.m_Settings.Peek() ? job.m_Settings.Peek()->winner_tree_id.Peek() : nullptr;
}

// A job without the option counts as synchronising both ways, the same as one that stores
// DIRECTION_OMBRIX.
CID StoredDirection(const CSlnDoAssocSync& job) {
  const CIDOptionNode* option = DirectionOption(job);
  return option ? option->IDValue() : DIRECTION_OMBRIX;
}

// The rule that holds the propagation back: any name, not new, and changed
// (modification) or deleted (deletion). False when it cannot be made.
bool MakeRuleInto(CAssociationSettings& settings, COptionNode& rule, Propagation kind,
                  const char* place) {
  // A rule the filter list made has its criteria already.
  if (!GetFileMaskNode(&rule).Peek()) settings.CreateFilterCriteriaNodes(&rule, false);
  // Looked up again because the criteria may have been created just above; still having none is
  // reported and ends the attempt.
  const COptionNodePtr mask = GetFileMaskNode(&rule);
  if (!mask.Peek()) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  mask.Peek()->SetValue("");
  COptionNodePtr status;
  // The first child of the status type is taken; later ones are ignored.
  for (const COptionNodePtr& criterion : mask.Peek()->ChildNodes())
    if (!status.Peek() && criterion.Peek() &&
        criterion.Peek()->m_nInternalType == qv::kInternalTypeStatus)
      status = criterion;
  const std::vector<COptionNodePtr> flags =
      status.Peek() ? status.Peek()->ChildNodes() : std::vector<COptionNodePtr>{};
  // The three flags are addressed by position below, so a shorter list cannot be filled in and is
  // reported instead.
  if (flags.size() < 3) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  const bool modification = kind == Propagation::kModification;
  // The order is new, changed, deleted: holding modifications back writes 0, 1, 0 and holding
  // deletions back writes 0, 0, 1.
  const int32_t values[] = {0, modification ? 1 : 0, modification ? 0 : 1};
  for (size_t i = 0; i < 3; ++i)
    if (auto* flag = dynamic_cast<CIntOptionNode*>(flags[i].Peek())) flag->SetIntValue(values[i]);
  return true;
}

// The rule of the exclusion filter equal to the template, times aside.
COptionNodePtr FindRule(CAssociationSettings& settings, Propagation kind, bool& unknown) {
  // Tells two empty results apart: with unknown set, the template or the list was not available;
  // with it clear, the list was searched and holds no such rule.
  unknown = false;
  COptionNode* list = settings.ExclusionFilter.Peek();
  COptionNodePtr pattern;
  // The template is a node of its own that never joins the filter list. It is built by the same
  // function as the real rules, so a change in MakeRuleInto changes what is recognised here too,
  // and rules stored in the old form would no longer match.
  pattern.MakeNew();
  if (!list || !pattern.Peek() ||
      !MakeRuleInto(settings, *pattern.Peek(), kind, "CreateMimicNode")) {
    unknown = true;
    return COptionNodePtr();
  }
  // The first equal rule is returned, whether AddRule made it or it came into the list another
  // way; the comparison is by content.
  for (const COptionNodePtr& rule : list->ChildNodes()) {
    COptionNodePtr found;
    if (rule.Peek() && rule.Peek()->IsEquivalent(pattern.Peek(), true, found, "File_TimeString"))
      return rule;
  }
  return COptionNodePtr();
}

// A template that cannot be built counts as a rule that is there.
bool RuleIsPresent(CAssociationSettings& settings, Propagation kind) {
  bool unknown = false;
  const COptionNodePtr rule = FindRule(settings, kind, unknown);
  return unknown || rule.Peek();
}

// Adds the rule with the filters page's change events held back, then tells
// the page once. 1 when the rule is (or already was) there.
int32_t AddRule(CAssociationSettings& settings, Propagation kind) {
  // Without this check, repeated requests would pile up equal rules, and RemoveRule, which takes
  // away one rule per call, would no longer let the changes through.
  if (RuleIsPresent(settings, kind)) return 1;
  COptionNode* list = settings.ExclusionFilter.Peek();
  COptionNode* page = settings.filters_form.Peek();
  if (page) {
    page->m_bCopying = true;
    // Zeroed so that the count tested at the end covers just the changes made while the events
    // were held back.
    page->m_nChangeCount = 0;
  }
  const COptionNodePtr rule = list ? list->AddNewChild(nullptr, nullptr) : COptionNodePtr();
  bool made = false;
  if (!rule.Peek())
    QV_GENERAL_ERROR("SetMimicSpecificState");
  else
    made = MakeRuleInto(settings, *rule.Peek(), kind, "SetMimicSpecificState");
  // Reached after a failure as well, so that the page does not stay in its copying state with its
  // events held back.
  if (page) {
    page->m_bCopying = false;
    if (page->m_nChangeCount != 0) page->NotifyChangedUpwards();
  }
  return made ? 1 : 0;
}

// Gives 0 when there is no such rule, when the template cannot be built or when the list does not
// remove it. Unlike AddRule, which answers 1 for a rule already there, asking for a state that
// already holds therefore counts as nothing done.
int32_t RemoveRule(CAssociationSettings& settings, Propagation kind) {
  bool unknown = false;
  const COptionNodePtr rule = FindRule(settings, kind, unknown);
  COptionNode* list = settings.ExclusionFilter.Peek();
  return rule.Peek() && list && list->RemoveChildNode(rule.Peek()) ? 1 : 0;
}

// Answers 1 when the changes are let through, that is, when the rule is absent. Without settings,
// or when the template cannot be built, the answer is 0.
void GetMimic(CSlnDoAssocSync& job, Propagation kind, DaValueList& out) {
  CAssociationSettings* settings = job.m_Settings.Peek();
  out.SetDef(settings && !RuleIsPresent(*settings, kind) ? 1 : 0);
}

// Letting changes through means removing the rule, and holding them back means adding it. The
// administrator check comes first, so a refused request touches neither the settings nor the
// filter.
CSlnDoAssocSync::PropagationChange SetPropagation(CSlnDoAssocSync& job, Propagation kind,
                                                  bool propagate) {
  using Change = CSlnDoAssocSync::PropagationChange;
  if (qv::ShowAdminSettingsMessage()) return Change::kRefused;
  CAssociationSettings* settings = job.m_Settings.Peek();
  if (!settings) return Change::kNoSettings;
  const int32_t result = propagate ? RemoveRule(*settings, kind) : AddRule(*settings, kind);
  if (result == 0) return Change::kNothing;
  // Fired also when AddRule found the rule already in place, since that counts as applied;
  // listeners must cope with an event that brings no difference.
  job.FireEventByKey(M_OnSyncAssocChanged);
  return Change::kApplied;
}

// The request of "M_SetMimicDeleted" and "M_SetMimicChanged": true to let
// the changes through; none without "PR_Def".
std::optional<bool> PropagationAsked(DaValueList& in) {
  DaValue value;
  if (!RequiredDef(in, value)) return std::nullopt;
  // Just the integer 0 asks to hold the changes back; a value of another type counts as a request
  // to let them through.
  return !(value.IsInteger() && value.GetInt() == 0);
}

// Writes 1 when nothing was done and 0 when the change was applied or refused. Without settings
// the output stays unset, so a caller can tell that case from the others.
void AnswerPropagation(CSlnDoAssocSync::PropagationChange change, DaValueList& out) {
  using Change = CSlnDoAssocSync::PropagationChange;
  if (change != Change::kNoSettings) out.SetDef(change == Change::kNothing ? 1 : 0);
}

}  // namespace

QV_REGISTER_METHOD(CSlnDoAssocSync, SetSyncDirection)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetSyncDirection)
QV_REGISTER_METHOD(CSlnDoAssocSync, Onwinner_tree_idChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, ApplySyncDirection)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetMimicDeleted)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetMimicChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, SetMimicDeleted)
QV_REGISTER_METHOD(CSlnDoAssocSync, SetMimicChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, Onpropagate_deletion_stateChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, Onpropagate_modification_stateChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, ApplyPropagateDeletion)
QV_REGISTER_METHOD(CSlnDoAssocSync, ApplyPropagateModification)

namespace qv {

CTTPtr<CSyncSuperTreeDoc> WinningSuperTree(const CSlnDoAssocSync& job) {
  const CID direction = StoredDirection(job);
  CTTPtr<CSyncSuperTreeDoc> winner;
  if (direction == DIRECTION_OMBRIX) return winner;
  // The walk goes on while the callback returns true; returning false at the match ends it. With
  // no match, the winner stays empty.
  ForEachSuperTree(job, [&](CSyncSuperTreeDoc& superTree) {
    if (superTree.m_cidTreeID != direction) return true;
    winner = CTTPtr<CSyncSuperTreeDoc>(&superTree);
    return false;
  });
  return winner;
}

}  // namespace qv

// An answer of 0 is written for a refusal alone. Invalid requests are reported by
// SetSyncDirection, which still returns true, so they leave the output unset.
void CSlnDoAssocSync::MSetSyncDirection(DaValueList& in, DaValueList& out) {
  if (!SetSyncDirection(in.LookupByKey(PR_Def))) out.SetDef(0);
}

// False means that the administrator message held the request back. True covers a new direction,
// an unchanged one and a request that was reported as invalid.
bool CSlnDoAssocSync::SetSyncDirection(const DaValue& requested) {
  if (qv::ShowAdminSettingsMessage()) return false;
  CIDOptionNode* option = DirectionOption(*this);
  if (!requested.IsKey() || !option) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::MSetSyncDirection");
    return true;
  }
  const CID stored = option->IDValue();
  // Catches a repeated request for both ways. A folder is requested by its object ID but stored by
  // its tree ID, so a repeated folder is normally caught further down, once the object has been
  // found.
  if (requested.GetKey() == stored) return true;
  // Going back to both ways needs no lookup and leaves the propagation of deletions as it is, even
  // if choosing a winning folder held it back earlier.
  CID direction = DIRECTION_OMBRIX;
  if (requested.GetKey() != DIRECTION_OMBRIX) {
    const CWPtr found = CThreadGlobals::Instance().IDToFunc(requested.GetKey().Bytes());
    CFunc* object = found.Get();
    auto* superTree =
        LiveCast<CSyncSuperTreeDoc>(object);
    // The ID lookup is not limited to this job, so the folder must also be in the job's own map;
    // otherwise another job's folder could become the winner.
    const auto* superTrees = qv::detail::TypedObjectOf<CUnivOrderedMap>(DaValue(m_SuperTreesPtr));
    if (!superTree || !superTrees || !superTrees->Contains(DaValue(CSPtr(superTree)))) {
      QV_GENERAL_ERROR("CSlnDoAssocSync::MSetSyncDirection");
      return true;
    }
    // The option keeps the folder's own ID, which the object ID only leads to.
    if (superTree->m_cidTreeID == stored) return true;
    // A one-way job does not carry deletions over.
    SetMimicDeleted(false);
    direction = superTree->m_cidTreeID;
  }
  // Recorded before the option changes: the option's change event leads to MApplySyncDirection,
  // which then finds the direction already applied and returns. In the other order the work of
  // FollowDirection could be done a second time.
  m_cidAppliedDirection = direction;
  option->SetIDValue(direction);
  FollowDirection();
  return true;
}

// Shared by SetSyncDirection and MApplySyncDirection, both of which set m_cidAppliedDirection
// first. The folder watch is renewed just when that trigger is on and no session is running.
void CSlnDoAssocSync::FollowDirection() {
  OnSyncItemSettingsChanged();
  FireEventByKey(M_OnSyncAssocChanged);
  CAssociationSettings* settings = m_Settings.Peek();
  // The watched side follows the direction.
  if (settings && qv::OptionIsOn(settings->when_file_changed_scheduler) && m_CurSessionID.IsNull())
    ScheduleFolderChangeNotification(true);
}

// Returns the folder object itself for a one-way job and the key DIRECTION_OMBRIX otherwise, so
// callers have to look at the value's type.
DaValue CSlnDoAssocSync::SyncDirection() {
  const CID wanted = StoredDirection(*this);
  // An ID that names no folder of the job counts as both ways.
  CSyncSuperTreeDoc* leader = wanted == DIRECTION_OMBRIX ? nullptr : GetSuperTreeByID(wanted);
  return leader ? DaValue(CSPtr(leader)) : DaValue(DIRECTION_OMBRIX);
}

void CSlnDoAssocSync::MGetSyncDirection(DaValueList&, DaValueList& out) {
  out.SetDef(SyncDirection());
}

// Nothing is read from the event here; the deferred call reads the stored direction when it runs,
// so after several quick changes the last one counts.
void CSlnDoAssocSync::MOnwinner_tree_idChanged(DaValueList&, DaValueList&) {
  PostDeferredInvoke(this, M_ApplySyncDirection);
}

void CSlnDoAssocSync::MApplySyncDirection(DaValueList&, DaValueList&) {
  // The options window stored the direction itself: what storing it does
  // follows here, once per value, and the propagation stays as the user set it.
  const CID direction = StoredDirection(*this);
  // Covers directions already applied by SetSyncDirection and several events for one value, which
  // then cause no further refresh.
  if (direction == m_cidAppliedDirection) return;
  m_cidAppliedDirection = direction;
  FollowDirection();
}

void CSlnDoAssocSync::MGetMimicDeleted(DaValueList&, DaValueList& out) {
  GetMimic(*this, Propagation::kDeletion, out);
}

void CSlnDoAssocSync::MGetMimicChanged(DaValueList&, DaValueList& out) {
  GetMimic(*this, Propagation::kModification, out);
}

// Without a usable request value nothing is changed and the output stays unset.
void CSlnDoAssocSync::MSetMimicDeleted(DaValueList& in, DaValueList& out) {
  if (const std::optional<bool> propagate = PropagationAsked(in))
    AnswerPropagation(SetMimicDeleted(*propagate), out);
}

void CSlnDoAssocSync::MSetMimicChanged(DaValueList& in, DaValueList& out) {
  if (const std::optional<bool> propagate = PropagationAsked(in))
    AnswerPropagation(SetMimicChanged(*propagate), out);
}

CSlnDoAssocSync::PropagationChange CSlnDoAssocSync::SetMimicDeleted(bool propagate) {
  return SetPropagation(*this, Propagation::kDeletion, propagate);
}

CSlnDoAssocSync::PropagationChange CSlnDoAssocSync::SetMimicChanged(bool propagate) {
  return SetPropagation(*this, Propagation::kModification, propagate);
}

// The option's value is copied into a member now and acted on in a deferred call. If the option
// changes again before that call, the member holds the newer value, and both calls apply that one.
void CSlnDoAssocSync::MOnpropagate_deletion_stateChanged(DaValueList&, DaValueList&) {
  if (CAssociationSettings* settings = m_Settings.Peek())
    m_nPropagateDeletion =
        static_cast<int32_t>(qv::OptionValue(settings->propagate_deletion_state));
  PostDeferredInvoke(this, M_ApplyPropagateDeletion);
}

void CSlnDoAssocSync::MOnpropagate_modification_stateChanged(DaValueList&, DaValueList&) {
  if (CAssociationSettings* settings = m_Settings.Peek())
    m_nPropagateModification =
        static_cast<int32_t>(qv::OptionValue(settings->propagate_modification_state));
  PostDeferredInvoke(this, M_ApplyPropagateModification);
}

// A state of 0 adds the rule that holds deletions back; another value removes it. The result is
// dropped because no caller waits for an answer here.
void CSlnDoAssocSync::MApplyPropagateDeletion(DaValueList&, DaValueList&) {
  SetMimicDeleted(m_nPropagateDeletion != 0);
}

void CSlnDoAssocSync::MApplyPropagateModification(DaValueList&, DaValueList&) {
  SetMimicChanged(m_nPropagateModification != 0);
}
