// Which jobs the profile holds and which one is selected: new jobs, copies,
// replacements, an imported profile and removals.
#include <vector>

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/JobValue.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "platform/Guid.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/LegKinds.h"
#include "storage/locations/PathDefinitions.h"

// Registered because RemoveAssoc subscribes this object to the job's M_OnAssocStoped event.
QV_REGISTER_METHOD(CSlnDoProfileSync, OnAssocStoped)

namespace {

using qv::profile::JobIn;

// A missing or destroyed name object gives an empty name, for which OverwriteAssociation skips its
// search for duplicates.
std::string NameOf(const CSlnDoAssocSync& job) {
  std::string name;
  if (job.m_sGivenName && !job.m_sGivenName->IsDestroyed())
    GetStringObjectText(DaValue(job.m_sGivenName), name);
  return name;
}

CSyncTreeDoc* FirstTreeWithoutPath(CSlnDoAssocSync& job) {
  CSyncTreeDoc* found = nullptr;
  // The visitor answers false once a tree is found, which ends the walk at the first match. After
  // that tree has got its path, a second call finds the next one.
  ForEachTree(job, [&](CSyncTreeDoc& tree) {
    if (!tree.m_TreeStorePathPtr.Peek()) found = &tree;
    return found == nullptr;
  });
  return found;
}

// The last name of a folder text: after the last "\", else after the last "/".
std::string_view LastFolderName(std::string_view folder) {
  // "C:\Data\Photos" gives "Photos". "C:\Data\" ends in its separator and "Photos" has none, so
  // both give an empty name. The result is a view into the caller's text and must not outlive it.
  size_t separator = folder.rfind('\\');
  if (separator == std::string_view::npos) separator = folder.rfind('/');
  return separator == std::string_view::npos ? std::string_view() : folder.substr(separator + 1);
}

}  // namespace

void CSlnDoProfileSync::FireJobEvent(const CID& event, CSlnDoAssocSync* job) {
  DaValueList in{PR_Def, DaValue(CSPtr(job)), event};
  FireEvent(in);
}

// A null job means that the profile as a whole changed; PR_SyncAssoc is then left out instead of
// being sent empty.
void CSlnDoProfileSync::FireProfileChanged(CSlnDoAssocSync* job) {
  if (job)
    Invoke1(this, M_FireSyncProfileChanged, PR_SyncAssoc, DaValue(CSPtr(job)));
  else
    InvokeNoParams(this, M_FireSyncProfileChanged);
}

// Makes a job with two super trees and a default filter node for each of the indexes 0 and 1. The
// job is not in the profile yet, so a failure halfway leaves nothing to undo there; the callers
// add and activate it.
CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::CreateNewAssociation() {
  constexpr const char* kPlace = "CSlnDoProfileSync::CreateNewAssociation";
  CTTPtr<CSlnDoAssocSync> job(CreateObjectByClassKey(CSlnDoAssocSync::ClassKey()));
  if (!job.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return {};
  }
  for (int i = 0; i < 2; ++i) {
    CTTPtr<CSyncSuperTreeDoc> created;
    if (!job.Peek()->CreateNewSuperTree(created) || HasPendingError()) {
      if (!HasPendingError()) QV_GENERAL_ERROR(kPlace);
      return {};
    }
  }
  CAssociationSettings* settings = job.Peek()->m_Settings.Peek();
  COptionNode* filters = settings ? settings->PermitionFilter.Peek() : nullptr;
  if (!filters) {
    QV_GENERAL_ERROR(kPlace);
    return {};
  }
  CreateDefaultPermitionFilterNode(filters, 0);
  CreateDefaultPermitionFilterNode(filters, 1);
  if (HasPendingError()) return {};
  return job;
}

CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::CreateNewAssoc() {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::CreateNewAssoc");
    return {};
  }
  // When the message call answers true no job is made, and null comes back without an error raised
  // here.
  if (qv::ShowAdminSettingsMessage()) return {};
  CTTPtr<CSlnDoAssocSync> job = CreateNewAssociation();
  if (!job.Peek()) {
    if (!HasPendingError()) QV_GENERAL_ERROR("CSlnDoProfileSync::CreateNewAssoc");
    return {};
  }
  // The job is in the profile and activated before it is announced, so listeners of
  // M_OnNewJobCreated find it there. It is not selected here, unlike a job that goes through
  // AddPreparedJob.
  profile->AddTail(DaValue(CSPtr(job.Peek())));
  if (HasPendingError()) return {};
  ActivateAssociation(job.Peek());
  if (HasPendingError()) return {};
  FireJobEvent(M_OnNewJobCreated, job.Peek());
  PostDelaySaveProfile();
  return job;
}

namespace {

// A new job whose first folder is the given one; null when it cannot be made.
CTTPtr<CSlnDoAssocSync> JobForFolder(CSlnDoProfileSync& runner, std::string_view folder) {
  if (qv::ShowAdminSettingsMessage()) return {};
  CTTPtr<CSlnDoAssocSync> job = runner.CreateNewAssociation();
  // A job that could not be made and a job without a free tree both give null here, so one branch
  // reports both.
  CSyncTreeDoc* first = job.Peek() ? FirstTreeWithoutPath(*job.Peek()) : nullptr;
  if (!first) {
    if (!HasPendingError()) QV_GENERAL_ERROR("CSlnDoProfileSync::AddNewJobByFolder");
    return {};
  }
  first->ChangePath(folder);
  // The job is not in the profile yet; an error from the path simply drops it.
  if (HasPendingError()) return {};
  return job;
}

}  // namespace

CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::AddNewJobByFolder(std::string_view folder,
                                                             const DaValue& progressView) {
  CTTPtr<CSlnDoAssocSync> job = JobForFolder(*this, folder);
  return job.Peek() ? AddPreparedJob(job.Peek(), progressView) : CTTPtr<CSlnDoAssocSync>();
}

CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::AddNewTolbraneJobByFolder(std::string_view folder,
                                                                     const DaValue& progressView) {
  CTTPtr<CSlnDoAssocSync> job = JobForFolder(*this, folder);
  if (!job.Peek()) return {};
  // The first folder has its path by now, so the tree still without one is the other side.
  if (CSyncTreeDoc* second = FirstTreeWithoutPath(*job.Peek())) {
    Invoke1(second, M_ChangeDeviceType, PR_Def, DaValue(qv::leg::kTolbrane));
    if (HasPendingError()) return {};
    // Without a last name the backup folder stays without a path.
    if (const std::string_view name = LastFolderName(folder); !name.empty()) {
      // For the folder "C:\Data\Photos" the path is made from "Photos". If it cannot be made, the
      // tree keeps no path.
      CTTPtr<CCombinedPath> path(CreateObjectByClassKey(CCombinedPath::ClassKey()));
      if (path.Peek() && CFuncPathDefinitions::CreatePathFromDeviceLeg(path.Peek(), name))
        second->m_PathFromTreeStorePtr = CPathBasePtr(path.Peek());
    }
  }
  return AddPreparedJob(job.Peek(), progressView);
}

// The order matters: SetActiveAssociationByDefault raises an error for a job the profile does not
// hold, so the job is added and activated first and selected last.
CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::AddPreparedJob(CSlnDoAssocSync* job,
                                                          const DaValue& progressView) {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::AddNewJobByFolder");
    return {};
  }
  // Keeps the job alive through the calls below, as the caller passes a bare pointer.
  const CTTPtr<CSlnDoAssocSync> held(job);
  profile->AddTail(DaValue(CSPtr(job)));
  if (HasPendingError()) return {};
  ActivateAssociation(job);
  if (HasPendingError()) return {};
  FireProfileChanged(nullptr);
  // An error from the notification skips the selection, but the job is still returned, because the
  // profile already holds it.
  if (!HasPendingError()) SetActiveAssociationByDefault(job, nullptr, progressView);
  return held;
}

// Copies a job by writing it out as a document and reading that back, so the copy is built from
// the written form and not from the live objects.
CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::CloneAssociation(CSlnDoAssocSync* job) {
  constexpr const char* kPlace = "CSlnDoProfileSync::CloneAssociation";
  CSyncProfileDoc* profile = GetProfileDoc();
  CTTPtr<CXMLWriter> writer;
  CTTPtr<CXMLReader> reader;
  writer.MakeNew();
  reader.MakeNew();
  CSPtr bytes;
  DaValue read;
  if (!job || !profile || !writer.Peek() || !reader.Peek() ||
      !writer.Peek()->StandartSerialize(DaValue(CSPtr(job)), bytes)) {
    QV_GENERAL_ERROR(kPlace);
    return {};
  }
  reader.Peek()->SetDocumentSource(qv::DocumentSource::OwnFile);
  CTTPtr<CSlnDoAssocSync> copy(reader.Peek()->Deserialize(DaValue(bytes), read) ? JobIn(read)
                                                                                : nullptr);
  if (!copy.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return {};
  }
  // Groups and the selection refer to a job by its ID; with a shared ID they could not tell the
  // copy from its original.
  copy.Peek()->m_AssocID = CID(qv::NewGuid());
  // The copy follows its original, or the selected job when the original is not in this profile.
  CSPtr after(profile->Contains(DaValue(CSPtr(job))) ? job
                                                     : GetActiveAssociationByDefault().Peek());
  Invoke2(profile, M_InsertAfter, PR_Item, DaValue(CSPtr(copy.Peek())), PR_After, DaValue(after));
  if (HasPendingError()) return {};
  ActivateAssociation(copy.Peek());
  if (HasPendingError()) return {};
  copy.Peek()->CreateDefaultAssocName();
  FireProfileChanged(nullptr);
  return copy;
}

// Puts the given job in the place of the selected one. The selected job is stopped first, and an
// error from that ends the call before the profile or the new job has been changed.
bool CSlnDoProfileSync::OverwriteAssociation(CSlnDoAssocSync* job) {
  constexpr const char* kPlace = "CSlnDoProfileSync::OverwriteAssociation";
  CSyncProfileDoc* profile = GetProfileDoc();
  CTTPtr<CSlnDoAssocSync> selected = GetActiveAssociationByDefault();
  if (!job || !profile || !selected.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  const CSPtr held(job);
  selected.Peek()->Stop();
  if (HasPendingError()) return false;
  // Two jobs of one name cannot be told apart on the command line.
  if (const std::string name = NameOf(*job); !name.empty()) {
    // The replaced job is left out of the search: a new "Backup" may replace the old "Backup" and
    // keep its name. If a third job has that name, the new job takes the name of the one it
    // replaces.
    for (Position position = profile->GetHeadPosition(); position;) {
      CSlnDoAssocSync* other = JobIn(profile->GetNext(position));
      if (other && other != selected.Peek() && NameOf(*other) == name) {
        job->m_sGivenName = selected.Peek()->m_sGivenName;
        break;
      }
    }
  }
  RemoveChildSolution(DaValue(CSPtr(selected.Peek())));
  if (HasPendingError()) return false;
  // Inserted behind the old job before that one is removed, so the new job ends up at the same
  // place in the order.
  Invoke2(profile, M_InsertAfter, PR_Item, DaValue(held), PR_After,
          DaValue(CSPtr(selected.Peek())));
  profile->LSet(DaValue(CSPtr(selected.Peek())), DaValue());
  if (HasPendingError()) return false;
  // The same ID keeps the selection and the groups of the replaced job.
  job->m_AssocID = selected.Peek()->m_AssocID;
  ActivateAssociation(job);
  if (HasPendingError()) return false;
  // The job carries the selected ID by now, so this call returns early and fires no
  // M_OnJobSelected.
  SetActiveAssociationByDefault(job);
  if (HasPendingError()) return false;
  FireProfileChanged(nullptr);
  return !HasPendingError();
}

int32_t CSlnDoProfileSync::ImportProfile(CSyncProfileDoc* document) {
  CSyncProfileDoc* current = GetProfileDoc();
  if (!document || !current) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::ImportProfile");
    return 0;
  }
  const CTTPtr<CSyncProfileDoc> held(document);
  // Holds the old jobs while they are stopped and removed, independent of the profile's own list.
  std::vector<CTTPtr<CSlnDoAssocSync>> jobs;
  for (Position position = current->GetHeadPosition(); position;)
    if (CSlnDoAssocSync* job = JobIn(current->GetNext(position))) jobs.emplace_back(job);
  // Every job is told to stop before any goes: a job that refuses leaves the
  // profile as it was, whole and running, and nothing is saved.
  for (const CTTPtr<CSlnDoAssocSync>& job : jobs) {
    job.Peek()->Stop();
    if (HasPendingError()) return 0;
  }
  for (const CTTPtr<CSlnDoAssocSync>& job : jobs) RemoveChildSolution(DaValue(CSPtr(job.Peek())));
  // The new document has to be in place before its jobs are activated. An error from here on
  // answers 0, but the old profile is not put back.
  m_spProfileDoc = held;
  ActivateAllAssociations();
  if (HasPendingError()) return 0;
  FireProfileChanged(nullptr);
  return HasPendingError() ? 0 : 1;
}

// A job without a session is removed at once. Otherwise it is told to stop, and MOnAssocStoped
// removes it when the stop is reported, so an answer of 1 can also mean that the removal is still
// to come.
int32_t CSlnDoProfileSync::RemoveAssoc(CSlnDoAssocSync* job) {
  constexpr const char* kPlace = "CSlnDoProfileSync::RemoveAssoc";
  if (!job) {
    QV_GENERAL_ERROR(kPlace);
    return 0;
  }
  if (job->m_CurSessionID.IsNull()) {
    RemoveAssociation(job);
    return 1;
  }
  if (!m_spAssocsToRemove.Peek())
    m_spAssocsToRemove = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!m_spAssocsToRemove.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return 0;
  }
  const DaValue held = DaValue(CSPtr(job));
  // Entry and subscription come before Stop: if the event fires within that call, the handler must
  // already find the job waiting. The job is both key and value, so a value that is not null means
  // it waits.
  m_spAssocsToRemove.Peek()->LSet(held, held);
  AddEventHandler(job, M_OnAssocStoped, this);
  job->Stop();
  return HasPendingError() ? 0 : 1;
}

void CSlnDoProfileSync::MOnAssocStoped(DaValueList& in, DaValueList&) {
  DaValue sender;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", sender)) return;
  CSlnDoAssocSync* job = JobIn(sender);
  CUnivMap* waiting = m_spAssocsToRemove.Peek();
  // The stop of a job that nobody asked to remove is ignored here.
  if (!job || !waiting || !waiting->GetMember(DaValue(CSPtr(job))).IsNotNull()) return;
  const CSPtr held(job);
  // Cleared before the removal, so a further stop event for the same job finds no entry and does
  // not remove it twice. The local reference keeps the job alive after the map lets go of it.
  waiting->LSet(DaValue(held), DaValue());
  RemoveEventHandler(job, M_OnAssocStoped, this);
  RemoveAssociation(job);
}

void CSlnDoProfileSync::RemoveAssociation(CSlnDoAssocSync* job) {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile || !job) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::RemoveAssociation");
    return;
  }
  const CSPtr held(job);
  RemoveChildSolution(DaValue(held));
  profile->LSet(DaValue(held), DaValue());
  // The application stops: what it leaves is not cleaned up or saved.
  if (CSlnRoot* root = CSlnRoot::Find(); root && root->m_bStopping) return;
  // Groups hold just the job's ID, so taking the job out of the profile does not take it out of
  // them.
  RemoveAssocFromAllGroup(job);
  // The job has already left the profile, so the head is one of the remaining jobs: removing the
  // selected A from A, B, C selects B. With no job left, the selection is not touched.
  if (job->m_AssocID == profile->m_SelectAssociationCID && profile->GetCount() > 0)
    SetActiveAssociationByDefault(JobIn(profile->GetHead()));
  // Listeners still get the job itself, which the reference taken above keeps alive until the end
  // of this method.
  FireJobEvent(M_OnJobDeleted, job);
  PostDelaySaveProfile();
}

// The text may be a job's ID or its name. A missing profile gives null without an error raised
// here.
CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::FindAssocByID(std::string_view text) {
  CSyncProfileDoc* profile = GetProfileDoc();
  return CTTPtr<CSlnDoAssocSync>(profile ? profile->GetAssocByIDOrName(text).Holder() : CSPtr());
}

CID CSlnDoProfileSync::GetActiveAssociationByDefaultID() {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::GetActiveAssociationByDefaultID");
    return NullCID;
  }
  return profile->m_SelectAssociationCID;
}

// A missing profile gives null quietly, where GetActiveAssociationByDefaultID raises an error.
CTTPtr<CSlnDoAssocSync> CSlnDoProfileSync::GetActiveAssociationByDefault() {
  CSyncProfileDoc* profile = GetProfileDoc();
  return CTTPtr<CSlnDoAssocSync>(
      profile ? profile->GetAssocByID(profile->m_SelectAssociationCID).Holder() : CSPtr());
}

// A null job answers false quietly, while a job the profile does not hold is an error. Selecting
// the selected job again updates the remembered group and the progress message, but fires no event
// and posts no save.
bool CSlnDoProfileSync::SetActiveAssociationByDefault(CSlnDoAssocSync* job,
                                                      const std::string* groupName,
                                                      const DaValue& progressView) {
  if (!job) return false;
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::SetActiveAssociationByDefault");
    return false;
  }
  // Done before the ID changes, while GetActiveAssociationByDefault still answers the previous
  // job. For a job selected again both calls go to that same job, and the one with true comes
  // last.
  if (progressView.IsNotNull()) {
    if (CTTPtr<CSlnDoAssocSync> previous = GetActiveAssociationByDefault(); previous.Peek())
      previous.Peek()->CreateProgressBarMessage(false, progressView);
    job->CreateProgressBarMessage(true, progressView);
  }
  if (job->m_AssocID == profile->m_SelectAssociationCID) {
    SetDefaultSyncGroupForAssoc(job, groupName);
    return true;
  }
  if (!profile->GetAssocByID(job->m_AssocID).Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::SetActiveAssociationByDefault");
    return false;
  }
  SetDefaultSyncGroupForAssoc(job, groupName);
  // Set before the event, so a listener that asks for the selected job gets the new one.
  profile->m_SelectAssociationCID = job->m_AssocID;
  FireJobEvent(M_OnJobSelected, job);
  PostDelaySaveProfile();
  return true;
}

// Remembers the group the job was selected in, provided that a group of this name holds the job;
// otherwise the remembered name is cleared. A null groupName clears it on purpose and answers
// true, a group that does not fit answers false.
bool CSlnDoProfileSync::SetDefaultSyncGroupForAssoc(CSlnDoAssocSync* job,
                                                    const std::string* groupName) {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!job || !profile) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::SetDefaultSyncGroupForAssoc");
    return false;
  }
  if (groupName) {
    CTTPtr<CSyncGroupDoc> group = GetSyncGroupByName(*groupName);
    if (group.Peek() && FindAssocInSyncGroup(group.Peek(), job->m_AssocID)) {
      profile->m_spSelectGroupName = NewStringObject(*groupName);
      return true;
    }
  }
  profile->m_spSelectGroupName.Release();
  return groupName == nullptr;
}

// Empty when no group is remembered, when the name object is destroyed or without a profile; no
// error is raised here for these.
std::string CSlnDoProfileSync::GetSelectGroupName() {
  CSyncProfileDoc* profile = GetProfileDoc();
  std::string name;
  if (profile && profile->m_spSelectGroupName && !profile->m_spSelectGroupName->IsDestroyed())
    GetStringObjectText(DaValue(profile->m_spSelectGroupName), name);
  return name;
}
