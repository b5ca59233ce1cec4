// The profile's job groups and the order of its jobs: groups hold job IDs, so
// a job can be in any number of groups and removing a group removes no job.
#include "engine/documents/NameGetters.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/core/Invoke.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/options/OptionRecord.h"

namespace {

// Node types of the options window's profile page.
constexpr int32_t kMemberJobNode = 17;
constexpr int32_t kGroupNode = 18;

// An entry that is no group, or a group without a name object, gives an empty name.
// GetSyncGroupPosByName refuses empty names, so such an entry is never found by name.
std::string GroupName(const DaValue& value) {
  auto* group = dynamic_cast<CSyncGroupDoc*>(value.GetPtr());
  std::string name;
  if (group && group->m_spGroupName) GetStringObjectText(DaValue(group->m_spGroupName), name);
  return name;
}

// The member list is made here when the new object did not bring one. A group without a list is
// not returned, so callers use m_spAssociationIDs without a check.
CTTPtr<CSyncGroupDoc> NewGroup(std::string_view name) {
  CTTPtr<CSyncGroupDoc> group(CreateObjectByClassKey(CSyncGroupDoc::ClassKey()));
  if (!group.Peek()) return {};
  group.Peek()->m_spGroupName = NewStringObject(name);
  if (!group.Peek()->m_spAssociationIDs.Peek())
    group.Peek()->m_spAssociationIDs =
        CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
  return group.Peek()->m_spAssociationIDs.Peek() ? group : CTTPtr<CSyncGroupDoc>();
}

// Puts the entry at `moved` right before `before`, or last for none.
void MoveBefore(CUnivList& list, Position moved, Position before) {
  // An entry moved before itself would lose the very position it is to be inserted at.
  if (moved == before) return;
  const DaValue value = list.GetAt(moved);
  list.RemoveAt(moved);
  if (before)
    list.InsertBefore(before, value);
  else
    list.AddTail(value);
}

}  // namespace

// A name already taken gives the existing group, so a repeated call makes no second one; an empty
// name is replaced by a default name worked out from the present groups. Unlike the rename and
// reorder methods, this one does not invoke M_FireSyncProfileChanged itself.
CTTPtr<CSyncGroupDoc> CSlnDoProfileSync::CreateNewSyncGroupByName(std::string_view name) {
  CSyncProfileDoc* profile = GetProfileDoc();
  CTTPtr<CUnivList> groups(profile ? profile->m_spSyncGroup.Peek() : nullptr);
  if (!groups.Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::CreateNewSyncGroupByName");
    return {};
  }
  if (!name.empty())
    if (CTTPtr<CSyncGroupDoc> existing = GetSyncGroupByName(name); existing.Peek()) return existing;
  const std::string groupName =
      name.empty() ? CreateDefaultName(CID("new_group_name"), groups, Group2NameFromGroupFunc)
                   : std::string(name);
  CTTPtr<CSyncGroupDoc> group = NewGroup(groupName);
  if (!group.Peek() || HasPendingError()) {
    // An error already pending tells the cause, so the general one is raised only when there is
    // none.
    if (!HasPendingError()) QV_GENERAL_ERROR("CSlnDoProfileSync::CreateNewSyncGroupByName");
    return {};
  }
  groups.Peek()->AddTail(DaValue(CSPtr(group.Peek())));
  RecalculateGroupStatusAttribute(group.Peek());
  return group;
}

// Answers how many groups went, 0 or 1. An empty or unknown name gives 0 and announces no change.
int32_t CSlnDoProfileSync::RemoveSyncGroupByName(std::string_view name) {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::RemoveSyncGroupByName");
    return 0;
  }
  const Position position = GetSyncGroupPosByName(name);
  if (!position) return 0;
  // A position was found, so the group list exists and needs no check.
  profile->m_spSyncGroup.Peek()->RemoveAt(position);
  InvokeNoParams(this, M_FireSyncProfileChanged);
  return 1;
}

// Keeps group names unique: a new name that some group has is refused. The group's own present
// name counts too, so renaming "A" to "A" answers false.
bool CSlnDoProfileSync::RenameSyncGroup(std::string_view oldName, std::string_view newName) {
  if (newName.empty() || GetSyncGroupPosByName(newName)) return false;
  CTTPtr<CSyncGroupDoc> group = GetSyncGroupByName(oldName);
  if (!group.Peek()) return false;
  group.Peek()->m_spGroupName = NewStringObject(newName);
  InvokeNoParams(this, M_FireSyncProfileChanged);
  return true;
}

// An empty beforeName means the end of the list, an unknown one refuses the move. With groups A,
// B, C, moving C before A gives C, A, B; moving A with an empty beforeName gives B, C, A.
bool CSlnDoProfileSync::ReorderSyncGroup(std::string_view name, std::string_view beforeName) {
  CSyncProfileDoc* profile = GetProfileDoc();
  CUnivList* groups = profile ? profile->m_spSyncGroup.Peek() : nullptr;
  if (!groups) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::ReorderSyncGroup");
    return false;
  }
  const Position moved = GetSyncGroupPosByName(name);
  const Position before = beforeName.empty() ? nullptr : GetSyncGroupPosByName(beforeName);
  if (!moved || (!beforeName.empty() && !before)) return false;
  MoveBefore(*groups, moved, before);
  InvokeNoParams(this, M_FireSyncProfileChanged);
  return true;
}

// Both job texts go through FindAssocByID, so each may be an ID or a name; the group is then
// searched by the job's ID. A job that the profile or the group lacks has no position, and the
// move is refused before anything changes.
bool CSlnDoProfileSync::ReorderAssocInSyncGroup(std::string_view groupName, std::string_view job,
                                                std::string_view beforeJob) {
  CTTPtr<CSyncGroupDoc> group = GetSyncGroupByName(groupName);
  const auto positionIn = [&](std::string_view text) -> Position {
    CTTPtr<CSlnDoAssocSync> found = FindAssocByID(text);
    return found.Peek() ? FindAssocInSyncGroup(group.Peek(), found.Peek()->m_AssocID) : nullptr;
  };
  if (!group.Peek()) return false;
  const Position moved = positionIn(job);
  const Position before = beforeJob.empty() ? nullptr : positionIn(beforeJob);
  if (!moved || (!beforeJob.empty() && !before)) return false;
  MoveBefore(*group.Peek()->m_spAssociationIDs.Peek(), moved, before);
  InvokeNoParams(this, M_FireSyncProfileChanged);
  return true;
}

// Names are compared exactly, case included, and the first match wins. An empty name finds nothing
// without an error, while a missing group list raises one.
Position CSlnDoProfileSync::GetSyncGroupPosByName(std::string_view name) {
  if (name.empty()) return nullptr;
  CSyncProfileDoc* profile = GetProfileDoc();
  CUnivList* groups = profile ? profile->m_spSyncGroup.Peek() : nullptr;
  if (!groups) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::GetSyncGroupPosByName");
    return nullptr;
  }
  for (Position position = groups->GetHeadPosition(); position;) {
    // GetNext moves the position on, so the entry's own position is kept before the call.
    const Position current = position;
    if (GroupName(groups->GetNext(position)) == name) return current;
  }
  return nullptr;
}

CTTPtr<CSyncGroupDoc> CSlnDoProfileSync::GetSyncGroupByName(std::string_view name) {
  const Position position = GetSyncGroupPosByName(name);
  if (!position) return {};
  // The profile and its list are used unchecked, because a found position proves that both exist.
  return CTTPtr<CSyncGroupDoc>(dynamic_cast<CSyncGroupDoc*>(
      GetProfileDoc()->m_spSyncGroup.Peek()->GetAt(position).GetPtr()));
}

// Members are plain job IDs, so the search compares keys and needs no live job. A null group or a
// missing list gives null, just like a job that is not a member.
Position CSlnDoProfileSync::FindAssocInSyncGroup(CSyncGroupDoc* group, const CID& jobID) {
  CUnivList* members = group ? group->m_spAssociationIDs.Peek() : nullptr;
  if (!members) return nullptr;
  for (Position position = members->GetHeadPosition(); position;) {
    const Position current = position;
    if (members->GetNext(position).GetKey() == jobID) return current;
  }
  return nullptr;
}

// False means no group list or no job; a job that is in no group still gives true. An error raised
// by a visit ends the walk and also gives true, so a caller that cares has to look at the pending
// error.
bool CSlnDoProfileSync::ForEachGroupHolding(
    CSlnDoAssocSync* job, const std::function<void(CSyncGroupDoc&, Position member)>& visit) {
  CSyncProfileDoc* profile = GetProfileDoc();
  CUnivList* groups = profile ? profile->m_spSyncGroup.Peek() : nullptr;
  if (!groups || !job) return false;
  // The walk runs over groups and is already past the current one when visit is called, so a visit
  // may remove the member it is given. A group is visited once, with the job's first entry in it.
  for (Position position = groups->GetHeadPosition(); position && !HasPendingError();) {
    auto* group = dynamic_cast<CSyncGroupDoc*>(groups->GetNext(position).GetPtr());
    if (const Position member = group ? FindAssocInSyncGroup(group, job->m_AssocID) : nullptr)
      visit(*group, member);
  }
  return true;
}

void CSlnDoProfileSync::RemoveAssocFromAllGroup(CSlnDoAssocSync* job) {
  if (!ForEachGroupHolding(job, [&](CSyncGroupDoc& group, Position member) {
        // Removed before the recalculation, so that the group's status is worked out without this
        // job.
        group.m_spAssociationIDs.Peek()->RemoveAt(member);
        RecalculateGroupStatusAttribute(&group);
      }))
    QV_GENERAL_ERROR("CSlnDoProfileSync::RemoveAssocFromAllGroup");
}

// Rebuilds the group list from the options page: group nodes below the page's first child become
// groups, and their job nodes become members, both in page order. Nodes of other types are
// skipped. Even groups the user left alone become new objects, so a CSyncGroupDoc pointer taken
// earlier no longer belongs to the profile's list afterwards.
void CSlnDoProfileSync::ProfileGroupOptionChanged(COptionNode* groupPage) {
  constexpr const char* kPlace = "CSlnDoProfileSync::ProfileGroupOptionChanged";
  CSyncProfileDoc* profile = GetProfileDoc();
  COptionNodePtr list = groupPage ? groupPage->GetChildNodeByIndex(0) : COptionNodePtr();
  CTTPtr<CUnivList> groups(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!profile || !list.Peek() || !groups.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Built aside: a page with a nameless group or member replaces nothing.
  for (const COptionNodePtr& node : list.Peek()->ChildNodes()) {
    if (!node.Peek() || node.Peek()->m_nNodeType != kGroupNode) continue;
    const std::string name = node.Peek()->NameText();
    CTTPtr<CSyncGroupDoc> group = name.empty() ? CTTPtr<CSyncGroupDoc>() : NewGroup(name);
    if (!group.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    for (const COptionNodePtr& member : node.Peek()->ChildNodes()) {
      if (!member.Peek() || member.Peek()->m_nNodeType != kMemberJobNode) continue;
      std::string id;
      if (!GetStringObjectText(DaValue(member.Peek()->GetValue()), id) || id.empty()) {
        QV_GENERAL_ERROR(kPlace);
        return;
      }
      // The node holds the ID as text; the list needs the key form, which FindAssocInSyncGroup
      // compares.
      group.Peek()->m_spAssociationIDs.Peek()->AddTail(DaValue(StrKeyToID(id)));
    }
    groups.Peek()->AddTail(DaValue(CSPtr(group.Peek())));
  }
  // The one line that touches the profile. No event is fired and no save is posted here.
  profile->m_spSyncGroup = groups;
}

namespace {

// The entry's place among the job entries of the list, which is the job's
// place in the profile.
int64_t JobIndexOf(const std::vector<COptionNodePtr>& list, size_t index) {
  // Entries of other types do not count: in a list of job, other entry, job, job, index 3 gives
  // place 2.
  int64_t jobs = 0;
  for (size_t i = 0; i < index; ++i)
    if (list[i].Peek() && list[i].Peek()->m_nNodeType == qv::kNodeTypeListEntry) ++jobs;
  return jobs;
}

// Counts from 0. An index at or past the number of entries runs off the end and gives null, for
// which the caller makes no swap.
Position NthPosition(const CSyncProfileDoc& profile, int64_t index) {
  Position position = profile.GetHeadPosition();
  for (; position && index > 0; --index) profile.GetNext(position);
  return position;
}

// Swaps the jobs at two places of the profile, the first before the second.
void SwapJobs(CSyncProfileDoc& profile, Position first, Position second) {
  // Swapping A and C in A, B, C, D: D is remembered as the follower, C is removed and inserted
  // before A, then A is removed, leaving C, B, D. A goes in before D, which gives C, B, A, D.
  const DaValue firstJob = profile.GetValueAt(first);
  const DaValue secondJob = profile.GetValueAt(second);
  Position afterSecond = second;
  profile.GetNext(afterSecond);
  const DaValue follower = afterSecond ? profile.GetValueAt(afterSecond) : DaValue();
  profile.RemoveAt(second);
  profile.InsertBefore(first, secondJob);
  profile.RemoveAt(first);
  Position anchor = nullptr;
  // The follower is searched again by its value, so the place does not hang on a position taken
  // before the edits. If the second job was the last one there is no follower, and the first job
  // goes to the tail.
  for (Position position = profile.GetHeadPosition(); follower.IsNotNull() && position;) {
    const Position current = position;
    if (profile.GetNext(position) == follower) anchor = current;
  }
  if (anchor)
    profile.InsertBefore(anchor, firstJob);
  else
    profile.AddTail(firstJob);
}

}  // namespace

// Turns the new order into swaps and applies each to oldList and the profile, which keeps the two
// in step. From A, B, C to C, A, B: the first swap gives C, B, A, the second C, A, B. An entry of
// newList that oldList lacks is skipped.
void CSlnDoProfileSync::ProfileReorderedOptionChanged(std::vector<COptionNodePtr>& oldList,
                                                      const std::vector<COptionNodePtr>& newList) {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::ProfileReorderedOptionChanged");
    return;
  }
  bool moved = false;
  for (size_t j = 0; j < newList.size() && j < oldList.size(); ++j) {
    const COptionNodePtr& wanted = newList[j];
    if (wanted.Peek() == oldList[j].Peek() || !wanted.Peek() ||
        wanted.Peek()->m_nNodeType != qv::kNodeTypeListEntry)
      continue;
    size_t i = j + 1;
    while (i < oldList.size() && oldList[i].Peek() != wanted.Peek()) ++i;
    if (i == oldList.size()) continue;
    // Both places are counted before oldList is swapped, while it still shows the profile's
    // present order.
    const Position first = NthPosition(*profile, JobIndexOf(oldList, j));
    const Position second = NthPosition(*profile, JobIndexOf(oldList, i));
    std::swap(oldList[i], oldList[j]);
    // Places are equal when a job passes an entry that is no job: with such an entry at 0 and a
    // job at 1, both count as place 0 and the profile needs no change.
    if (!first || !second || first == second) continue;
    SwapJobs(*profile, first, second);
    moved = true;
  }
  // An order that moved no job fires no event and posts no save.
  if (!moved) return;
  FireEventByKey(M_OnJobsReordered);
  PostDelaySaveProfile();
}
