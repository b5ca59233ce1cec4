// The trees the options window shows: the application's options, and the
// profile with its job order, its job groups and every job's options, each
// once as the reference and once as the copy the user edits.
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/job/TriggerKeys.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Invoke.h"
#include "framework/core/TreeNesting.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/JobOptionTable.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionHandle.h"

namespace {

using namespace qv::options;

COptionNodePtr DeepCopy(COptionNode* node) {
  // The duplicate is owned by `copy`, so the returned pointer takes its own hold before that value
  // goes out of scope.
  const DaValue copy = DaValue::Duplicate(DaValue::Strong(node));
  return COptionNodePtr(qv::OptionNodeOf(copy));
}

}  // namespace

void COptionHandle::InitializeOptionTree() {
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (HasPendingError()) return;
  if (!settings.Peek() || !settings->Options()) {
    QV_GENERAL_ERROR("COptionHandle::InitializeOptionTree");
    return;
  }
  // The reference is the live options tree itself, while the edits go to a duplicate.
  m_spAppOptions = CTTPtr<COptionNode>(settings->Options());
  m_spAppOptionsEdit = DeepCopy(settings->Options());
  // Has to run before the profile is built, since the buttons made there are given these handlers.
  CreateClickHandlers();
  if (const COptionNodePtr ludmoor =
          m_spAppOptionsEdit.Peek() ? m_spAppOptionsEdit->GetByName("Ludmoor") : COptionNodePtr();
      ludmoor.Peek() && !ludmoor.Peek()->m_cidChangeEvent.IsNull())
    AddEventHandler(ludmoor.Peek(), ludmoor.Peek()->m_cidChangeEvent, this);
  InitializeProfileOption();
}

// Builds the reference and the edited profile side by side: order page, groups, then job list, in
// the same sequence under both roots. FindTwin pairs nodes by position, so a child added to one
// root needs its counterpart at the same place in the other. After a failure the error is reported
// and the part built so far stays.
void COptionHandle::InitializeProfileOption() {
  constexpr const char* kPlace = "COptionHandle::InitializeProfileOption";
  CSlnDoProfileSync* runner = FindProfileRunner();
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  if (!profile) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Holds the runner for the whole build, and the nodes of an earlier build are let go before new
  // ones are made.
  const CSPtr heldRunner(runner);
  m_spOrderRef.Release();
  m_spOrderEdit.Release();
  m_spGroupsRef.Release();
  m_spGroupsEdit.Release();
  m_spJobsById = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!m_spJobsById.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  std::vector<CSlnDoAssocSync*> jobs;
  for (Position position = profile->GetHeadPosition(); position;) {
    auto* job = dynamic_cast<CSlnDoAssocSync*>(profile->GetNext(position).GetPtr());
    // A document entry that is no job goes in as null; the loop over the jobs below skips it.
    jobs.push_back(job);
    if (job) m_spJobsById->LSet(DaValue(job->m_AssocID), DaValue(CSPtr(job)));
  }
  if (!CreateProfileRootNode(m_spProfileRef) || !CreateProfileRootNode(m_spProfileEdit)) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The reference page gets buttons without handlers, so that both pages have the same children
  // but a click acts on the edited one.
  m_spOrderRef = CreateReorderProfileListNode(m_spProfileRef.Peek(), false);
  if (m_spOrderRef.Peek()) m_spOrderEdit = CreateReorderProfileListNode(m_spProfileEdit.Peek(), true);
  if (!m_spOrderEdit.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const DaValue profileNode = DaValue(CSPtr(runner));
  m_spGroupsRef = CreateGroupProfileNode(profileNode, m_spProfileRef.Peek(), false);
  if (m_spGroupsRef.Peek())
    m_spGroupsEdit = CreateGroupProfileNode(profileNode, m_spProfileEdit.Peek(), true);
  if (!m_spGroupsEdit.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (!CreateAssociationListNode(m_spProfileRef.Peek(), m_spJobListRef) ||
      !CreateAssociationListNode(m_spProfileEdit.Peek(), m_spJobListEdit)) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // A page call below runs the loop, and the window may close meanwhile,
  // letting its trees go: the build goes on over its own holds.
  const CTTPtr<COptionNode> jobListRef = m_spJobListRef, jobListEdit = m_spJobListEdit;
  const CTTPtr<COptionNode> orderRef = m_spOrderRef, orderEdit = m_spOrderEdit;
  for (CSlnDoAssocSync* job : jobs) {
    CAssociationSettings* settings = job ? job->m_Settings.Peek() : nullptr;
    COptionNode* own = settings ? settings->Options() : nullptr;
    // A job without settings or options is left out of both lists, which keeps the positions of
    // the others matched.
    if (!own) continue;
    // The job's own options node goes into the reference tree, not a copy: a change made through
    // the reference reaches the job's settings.
    jobListRef->AddChildNode(own);
    const COptionNodePtr copy = DeepCopy(own);
    if (!copy.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    // Wired on the copy alone, because the rename works on captions of the edited tree.
    if (const COptionNodePtr rename = copy->GetByName("rename_btn");
        rename.Peek() && rename.Peek()->m_nNodeType == qv::kNodeTypeButton)
      rename.Peek()->SetClickHandler(m_spOnClickRenameAssociation.Get());
    CIDOptionNode* winner = settings->winner_tree_id.Peek();
    if (!winner) {
      // The jobs after this one are left out.
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    // Gives the live node its folder choices with the stored ID selected. The copy was taken
    // before this, so InitilizeSuperTree fills the copy's choices separately, from the direction
    // the job reports.
    CreateSuperTreeDefinition(job, winner, winner->IDValue());
    InitilizeSuperTree(job, copy.Peek());
    InitilizePropagateOptions(job, copy.Peek());
    InitializeFilters(copy.Peek());
    InitializeErrorHandling(copy.Peek());
    const std::string name = job->GetAssocName();
    // The name becomes the value of both roots and of the order entry. Later renames touch
    // captions and leave this value alone, so it goes on linking entry and tree.
    own->ResetValue(name);
    copy->ResetValue(name);
    SetCaptionText(*copy.Peek(), name);
    // With the key cleared, the caption text just set is what the root has left to show.
    copy->m_cidCaption = NullCID;
    jobListEdit->AddChildNode(copy.Peek());
    const COptionNodePtr entry = NewOptionNode(copy->NameText(), qv::kNodeTypeListEntry, name);
    if (!entry.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    SetCaptionText(*entry.Peek(), name);
    // One entry in both lists: the reference keeps the order of the build.
    orderRef->AddChildNode(entry.Peek());
    // Because the node is shared, a rename shows in both lists; what can differ between them is
    // its position.
    orderEdit->AddChildNode(entry.Peek());
  }
}

// An existing root is emptied and used again, so pointers to it held elsewhere stay good through a
// rebuild; a new one is made the first time. The fields are set in both cases.
bool COptionHandle::CreateProfileRootNode(COptionNodePtr& root) {
  if (root.Peek())
    root->Clear();
  else
    root.MakeNew();
  if (!root.Peek()) return false;
  root->SetName("Profile");
  root->m_nNodeType = kNodeTypeProfileRoot;
  root->ResetValue("");
  root->m_cidCaption = CID("option_profiler");
  root->m_cidDescription = NullCID;
  root->m_nInternalType = kInternalTypeProfileRoot;
  return true;
}

// Returns the inner list, not the page around it, though both are named "Reorder". The buttons are
// made as the list's first children, ahead of the job entries added later; the click handlers rely
// on that order and on the list being the buttons' parent.
COptionNodePtr COptionHandle::CreateReorderProfileListNode(COptionNode* root, bool withHandlers) {
  constexpr const char* kPlace = "COptionHandle::CreateReorderProfileListNode";
  const COptionNodePtr page =
      root ? root->CreateChildNode(C_COptionNode, "Reorder", kNodeTypeActionLink,
                                   CID("option_general"), CID("o_des_option_general"), "")
           : COptionNodePtr();
  if (!page.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  page->m_nInternalType = kInternalTypeOrderPage;
  const COptionNodePtr list =
      page->CreateChildNode(C_COptionNode, "Reorder", kNodeTypeOrderedList,
                            CID("job_caption_ord_list"), CID("job_des_ord_list"), "");
  if (!list.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  const struct {
    const char* name;
    CID caption;
    // The table holds the address of each handler member, which is read only if handlers are
    // wanted.
    CSPtr* handler;
  } buttons[] = {{"ButtonUp", CID("button_up"), &m_spOnClickUp},
                 {"ButtonDown", CID("button_down"), &m_spOnClickDown},
                 {"ButtonGoto", CID("button_properties"), &m_spOnClickProperty},
                 {"ButtonRename", CID("button_change"), &m_spOnClickRename}};
  for (const auto& made : buttons) {
    const COptionNodePtr button = list->CreateChildNode(C_COptionNode, made.name,
                                                        qv::kNodeTypeButton, made.caption, NullCID, "");
    if (!button.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return COptionNodePtr();
    }
    if (withHandlers) button->SetClickHandler(made.handler->Get());
  }
  return list;
}

bool COptionHandle::CreateAssociationListNode(COptionNode* root, COptionNodePtr& list) {
  // Overwrites whatever `list` held, and leaves it null on failure.
  list = root ? root->CreateChildNode(C_COptionNode, "AssociationList", qv::kNodeTypeGroup,
                                      CID("job_caption_list"), CID("o_des_association"), "")
              : COptionNodePtr();
  if (!list.Peek()) return false;
  list->m_nInternalType = kInternalTypeJobList;
  return true;
}

// Selects in the copy what the job does now, not what the option has stored. The job answers with
// a key for DIRECTION_OMBRIX or with the leading folder's document; for another answer the
// selection stays NullCID. A copy without the option is no error.
void COptionHandle::InitilizeSuperTree(CSlnDoAssocSync* job, COptionNode* copy) {
  if (!job) {
    QV_GENERAL_ERROR("COptionHandle::InitilizeSuperTree");
    return;
  }
  const COptionNodePtr node = copy ? copy->GetByName("winner_tree_id") : COptionNodePtr();
  if (!node.Peek()) return;
  const DaValue direction = InvokeGet(job, M_GetSyncDirection);
  CID selected = NullCID;
  if (direction.IsKey() && direction.GetKey() == DIRECTION_OMBRIX)
    selected = DIRECTION_OMBRIX;
  else if (const auto* leader = dynamic_cast<CSyncSuperTreeDoc*>(direction.GetPtr()))
    // The choices are named by the folders' own IDs, which the option stores.
    selected = leader->m_cidTreeID;
  CreateSuperTreeDefinition(job, node.Peek(), selected);
  // Subscribed last, so that filling in the choices does not reach the window as if the user had
  // picked one.
  if (!node->m_cidChangeEvent.IsNull()) AddEventHandler(node.Peek(), node->m_cidChangeEvent, this);
}

void COptionHandle::CreateSuperTreeDefinition(CSlnDoAssocSync* job, COptionNode* node,
                                              const CID& selected) {
  if (!job || !node) {
    QV_GENERAL_ERROR("COptionHandle::CreateSuperTreeDefinition");
    return;
  }
  const COptionNodePtr held(node);
  // Rebuilding the list and setting its value must not count as an edit, so changes are silenced
  // until this object goes out of scope.
  const qv::options::HeldChanges hold(node, qv::options::HeldChanges::kSilent);
  node->RemoveAllChildNodes();
  // If the job has no such map, the loop is skipped and DIRECTION_OMBRIX is the one choice
  // offered.
  if (auto* folders = dynamic_cast<CUnivOrderedMap*>(job->m_SuperTreesPtr.Get())) {
    for (Position position = folders->GetFirstPosition(); position;) {
      auto* folder = dynamic_cast<CSyncSuperTreeDoc*>(folders->GetNextValue(position).GetPtr());
      if (folder &&
          !AddSuperTreeDefinitionToNode(node, selected, folder->m_cidTreeID,
                                        StringObjectText(folder->GetName())))
        return;
    }
  }
  // Added after the folders, so it stands last in the list.
  AddSuperTreeDefinitionToNode(node, selected, DIRECTION_OMBRIX,
                               GetLocText(CID("ombrixSyncronizationMode")));
}

bool COptionHandle::AddSuperTreeDefinitionToNode(COptionNode* node, const CID& selected,
                                                 const CID& id, std::string_view text) {
  // The same hex text serves as the choice's name and value, and as the option's value when
  // chosen, so the option's value names one of its children.
  const std::string digits = qv::IDToHexText(id);
  const COptionNodePtr choice =
      node ? node->CreateChildNode(C_COptionNode, digits, qv::kNodeTypeListEntry, NullCID, NullCID,
                                   digits)
           : COptionNodePtr();
  if (!choice.Peek()) {
    QV_GENERAL_ERROR("COptionHandle::AddSuperTreeDefinitionToNode");
    return false;
  }
  SetCaptionText(*choice.Peek(), text);
  // When no ID equals `selected`, the value is not set here and the node keeps what it had.
  if (selected == id) node->SetValue(digits);
  return true;
}

void COptionHandle::InitilizePropagateOptions(CSlnDoAssocSync* job, COptionNode* copy) {
  if (!job) {
    QV_GENERAL_ERROR("COptionHandle::InitilizePropagateOptions");
    return;
  }
  CAssociationSettings* settings = job->m_Settings.Peek();
  const struct {
    const char* name;
    CID question;
  } options[] = {{"propagate_deletion_state", M_GetMimicDeleted},
                 {"propagate_modification_state", M_GetMimicChanged}};
  // The two options are handled independently: an error reported for the first does not keep the
  // second from being set.
  for (const auto& option : options) {
    const COptionNodePtr copied = copy ? copy->GetByName(option.name) : COptionNodePtr();
    const DaValue value = InvokeGet(job, option.question);
    InitializeSpecificPropagateOption(value, settings ? settings->OptionNode(option.name) : nullptr,
                                      copied.Peek());
  }
}

void COptionHandle::InitializeSpecificPropagateOption(const DaValue& value, COptionNode* own,
                                                      COptionNode* copy) {
  // The job's own node is required and reported when missing; a missing copy is passed over
  // quietly below.
  if (!value.IsInteger() || !own) {
    QV_GENERAL_ERROR("COptionHandle::InitializeSpecificPropagateOption");
    return;
  }
  if (!copy) return;
  // The window shows what the job does now, and neither node counts as changed.
  const int32_t shown = value.GetInt() == 1 ? 1 : 0;
  // Both nodes get the same value, so comparing the edited tree with its reference finds no
  // difference. The first of them is the job's live option, which is therefore brought up to date
  // as well.
  for (COptionNode* node : {own, copy}) {
    const qv::options::HeldChanges hold(node, qv::options::HeldChanges::kSilent);
    if (auto* number = dynamic_cast<CIntOptionNode*>(node)) number->SetIntValue(shown);
  }
}

// Walks two trees of the same shape in step and returns the node at the same place in the second.
// If `node` is the third child of the first child of `from`, the result is the third child of the
// first child of `to`. Names are not compared, so the answer is right only while both trees keep
// their children in the same order.
COptionNodePtr COptionHandle::FindTwin(COptionNode* from, COptionNode* to, COptionNode* node) {
  const CTreeNestingLevel level;
  // The nesting guard ends the search with null when the trees go too deep, and the same answer
  // stands for a missing argument.
  if (!from || !to || !node || level.TooDeep("COptionHandle::FindTwin")) return COptionNodePtr();
  if (from == node) return COptionNodePtr(to);
  const std::vector<COptionNodePtr> ours = from->ChildNodes();
  const std::vector<COptionNodePtr> theirs = to->ChildNodes();
  // Stops at the shorter list, so a child without a counterpart yields no twin.
  for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    if (ours[i].Peek() == node) return theirs[i];
    if (COptionNodePtr found = FindTwin(ours[i].Peek(), theirs[i].Peek(), node); found.Peek())
      return found;
  }
  return COptionNodePtr();
}

void COptionHandle::SetCurrentNode(COptionNode* node) {
  m_spCurrentNode = CTTPtr<COptionNode>(node);
  // Dropped first, so that a node without a twin, or no node, does not leave the previous page's
  // twin behind.
  m_spCurrentNodeTwin.Release();
  if (!node) return;
  // The root's twin is known without a search.
  if (node->m_nInternalType == qv::kInternalTypeAppRoot && node == m_spAppOptionsEdit.Peek()) {
    m_spCurrentNodeTwin = m_spAppOptions;
    return;
  }
  m_spCurrentNodeTwin = FindTwin(m_spAppOptionsEdit.Peek(), m_spAppOptions.Peek(), node);
  // A node belongs to one of the two edited trees, so the profile is searched once the
  // application's options gave nothing. If both fail, the twin stays null.
  if (!m_spCurrentNodeTwin.Peek())
    m_spCurrentNodeTwin = FindTwin(m_spProfileEdit.Peek(), m_spProfileRef.Peek(), node);
}
