// The options window's "Group" page: the profile's job groups in the order
// the profile keeps them, each with the jobs it holds, a link that adds a job
// and a menu; a button that adds a group.
#include "engine/documents/NameGetters.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionHandle.h"

using qv::options::kNodeTypeActionLink;
using qv::options::kNodeTypeGroupMember;
using qv::options::kNodeTypeJobGroup;

// Builds the page under the root from the profile document: page, list, add button, then one frame
// per group with its jobs. Without a running profile, or when one of the first three nodes cannot
// be made, it reports and returns null. The flag withHandlers decides whether the add button and
// the group frames get their click handlers.
COptionNodePtr COptionHandle::CreateGroupProfileNode(const DaValue& profileNode, COptionNode* root,
                                                     bool withHandlers) {
  constexpr const char* kPlace = "COptionHandle::CreateGroupProfileNode";
  auto* runner = dynamic_cast<CSlnDoProfileSync*>(profileNode.GetPtr());
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  if (!profile || !root) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  const COptionNodePtr page = root->CreateChildNode(C_COptionNode, "Group", kNodeTypeActionLink,
                                                    CID("option_group"), CID("o_des_option_group"), "");
  // The page and the list inside it have the same name, "Group"; they differ in node type, the
  // page being an action link and the list a group.
  const COptionNodePtr list =
      page.Peek() ? page->CreateChildNode(C_COptionNode, "Group", qv::kNodeTypeGroup,
                                          CID("group_caption_ord_list"), CID("group_des_ord_list"), "")
                  : COptionNodePtr();
  // Each creation is skipped when the one before it failed, so the single check of the last node
  // covers all three.
  const COptionNodePtr add =
      list.Peek() ? list->CreateChildNode(C_COptionNode, "AddNewGroup", qv::kNodeTypeButton,
                                          CID("button_new"), NullCID, "")
                  : COptionNodePtr();
  if (!add.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  page->m_nInternalType = qv::options::kInternalTypeGroupPage;
  if (withHandlers) add->SetClickHandler(m_spOnClickAddGroup.Get());
  CUnivList* groups = profile->m_spSyncGroup.Peek();
  // GetNext moves the position on before the entry is checked, so skipping an entry that is no
  // group still advances the loop. Without a group list the position starts as null and the page
  // shows the button alone.
  for (Position position = groups ? groups->GetHeadPosition() : nullptr; position;) {
    auto* group = dynamic_cast<CSyncGroupDoc*>(groups->GetNext(position).GetPtr());
    if (!group) continue;
    std::string name;
    GetStringObjectText(DaValue(group->m_spGroupName), name);
    // In the profile's order, so that storing the page keeps it.
    const COptionNodePtr node = AddNewGroupToFrame(list.Peek(), name, withHandlers, add.Peek());
    if (node.Peek()) FillGroupJobs(node.Peek(), group->m_spAssociationIDs.Peek());
  }
  return page;
}

// Creates one group frame with its add link and its menu, but without jobs. The caller chooses the
// place through "before": loading passes the add button, a new group passes null and so comes
// first. Returns null after reporting if one of the nodes could not be created.
COptionNodePtr COptionHandle::AddNewGroupToFrame(COptionNode* list, std::string_view name,
                                                 bool withHandlers, COptionNode* before) {
  constexpr const char* kPlace = "COptionHandle::AddNewGroupToFrame";
  if (!list) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  const COptionNodePtr group =
      list->CreateChildNodeBefore(before, C_COptionNode, name, kNodeTypeJobGroup, NullCID, NullCID, "");
  const COptionNodePtr add =
      group.Peek() ? group->CreateChildNode(C_COptionNode, "btn", kNodeTypeActionLink,
                                            CID("option_add_job_to_group"), NullCID, "")
                   : COptionNodePtr();
  const COptionNodePtr more =
      add.Peek() ? group->CreateChildNode(C_COptionNode, "more", kNodeTypeActionLink,
                                          CID("popup_menu_more"), NullCID, "")
                 : COptionNodePtr();
  if (!more.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  group->m_nCollapsibleState = 1;
  if (withHandlers) {
    // The group has no caption ID, since its name is the user's own text, so the name is set as
    // the caption directly; the two links are localised from their IDs.
    qv::options::SetCaptionText(*group.Peek(), name);
    add->LocalizeRecursive();
    more->LocalizeRecursive();
    add->SetClickHandler(m_spOnClickAddJobToGroupMenu.Get());
    more->SetClickHandler(m_spOnClickGroupsMenu.Get());
  }
  return group;
}

// Turns the stored job IDs into member nodes in their stored order. Without the map of jobs by ID
// the group stays empty, and entries that are no key or a null key are passed over.
void COptionHandle::FillGroupJobs(COptionNode* group, CUnivList* jobIDs) {
  if (!group || !jobIDs || !m_spJobsById.Peek()) return;
  for (Position position = jobIDs->GetHeadPosition(); position;) {
    const DaValue id = jobIDs->GetNext(position);
    if (!id.IsKey() || id.GetKey().IsNull()) continue;
    // A job that no longer exists is left out.
    const DaValue* held = m_spJobsById->Lookup(id);
    qv::IJob* job = held ? qv::LiveJob(held->GetPtr()) : nullptr;
    if (job) AddAssocToGroup(group, job->GetAssocName(), id.GetKey());
  }
}

// Adds a job as a member node whose name is the job's name and whose value is its ID as text.
// False means that the job was already there or that a node could not be created, and only the
// second case is reported.
bool COptionHandle::AddAssocToGroup(COptionNode* group, std::string_view jobName,
                                    const CID& jobID) {
  constexpr const char* kPlace = "COptionHandle::AddAssocToGroup";
  // The same text form is stored and compared, so the test goes by ID and not by name. Two jobs
  // both called "Photos" can share a group, while one ID is refused a second time even under
  // another name. The node type test keeps the group's own links out of the comparison.
  const std::string idText = qv::IDToHexText(jobID);
  // A group holds a job once: the profile would keep it twice.
  for (const COptionNodePtr& member : group->ChildNodes())
    if (member.Peek() && member->m_nNodeType == kNodeTypeGroupMember &&
        member->ValueText() == idText)
      return false;
  const COptionNodePtr member =
      group->CreateChildNode(C_COptionNode, jobName, kNodeTypeGroupMember, NullCID, NullCID, idText);
  // The remove link is a child of the member, which lets its click handler find the member through
  // the link's parent.
  const COptionNodePtr remove =
      member.Peek() ? member->CreateChildNode(C_COptionNode, "btn", kNodeTypeActionLink, NullCID,
                                              NullCID, "")
                    : COptionNodePtr();
  if (!remove.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  qv::options::SetCaptionText(*member.Peek(), jobName);
  qv::options::SetCaptionText(*remove.Peek(), GetLocText(CID("option_remove_from_group")));
  remove->SetClickHandler(m_spOnClickRemoveJobFromGroup.Get());
  return true;
}

void COptionHandle::OnClick_AddNewGroup_Button(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::OnClick_AddNewGroup_Button";
  // The runner serves only as a check that a profile is loaded. The new group is added to the
  // option tree alone; the profile's own group list is not touched here.
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner || !runner->GetProfileDoc()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  COptionNode* button = qv::options::PressedNode(in, kPlace);
  const COptionNodePtr list = button ? button->GetParent() : COptionNodePtr();
  if (!list.Peek()) {
    if (button) QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Collects the names of the groups on the page, including ones not yet stored in the profile.
  // The type test leaves out the add button, which is a child of the same list.
  CTTPtr<CUnivList> names(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!names.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  for (const COptionNodePtr& child : list->ChildNodes())
    if (child.Peek() && child->m_nNodeType == kNodeTypeJobGroup)
      names->AddTail(DaValue(NewStringObject(child->NameText())));
  const std::string name = CreateDefaultName(CID("new_group_name"), names, Group2NameFromValue);
  // With null for "before" the new group appears first in the list, and passing true gives it its
  // captions and handlers at once.
  AddNewGroupToFrame(list.Peek(), name, true, nullptr);
  RefreshView(list.Peek(), 0);
}

void COptionHandle::OnClick_RemoveAssocFromGroup_Button(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::OnClick_RemoveAssocFromGroup_Button";
  COptionNode* button = qv::options::PressedNode(in, kPlace);
  if (!button) return;
  // Two steps up from the link: the member, then its group. Both are held by pointers, so the
  // member outlives its removal and the group can still be redrawn.
  const COptionNodePtr member = button->GetParent();
  const COptionNodePtr group = member.Peek() ? member->GetParent() : COptionNodePtr();
  if (!group.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  group->RemoveChildNode(member.Peek());
  // Redraw first, then the click on the group's collapsible node; MAddAssocToGroup ends with the
  // same two calls in the same order.
  RefreshView(group.Peek(), 0);
  ClickCollapsibleNode(group.Peek());
}

// Expects the group's node under PR_Def and the job under PR_Value; if either is missing or the
// job is no longer live, it reports and changes nothing.
void COptionHandle::MAddAssocToGroup(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::MAddAssocToGroup";
  COptionNode* group = qv::OptionNodeOf(in.LookupByKey(PR_Def));
  qv::IJob* job = qv::LiveJob(in.LookupByKey(PR_Value).GetPtr());
  if (!group || !job) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const COptionNodePtr held(group);
  // A job that the group already holds ends here, without a redraw.
  if (!AddAssocToGroup(group, job->GetAssocName(), job->JobID())) return;
  RefreshView(group, 0);
  ClickCollapsibleNode(group);
}
