// The profile runner's node: its life in the solution tree, the load of the
// profile with its three sources (the file, the configuration store, a new
// profile), the activation of its jobs and the trace log.
#include <sys/stat.h>

#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/operations/ConfigStoreOperations.h"
#include "engine/operations/LocalFileOperations.h"
#include "engine/profile/JobValue.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/profile/ProfilePlaces.h"
#include "engine/serialization/SlnSerializeFunc.h"
#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "messages/TraceMessages.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SettingsStateMaster.h"
#include "settings/stores/ConfigDataMasters.h"
#include "storage/locations/TextLegs.h"

// Brings the profile runner to life and takes it down again. ActivateSolution picks the file, puts
// a serializer below the runner as a child and starts the read. The first finish handler turns to
// the configuration store when the file gave neither data nor an error; the second installs the
// loaded document, or a new one with a single job, then activates the jobs and tells the windows.
// The handlers find the serializer by its child key, so it must stay a child from the load until
// the last save.
QV_REGISTER_CLASS(CSlnDoProfileSync)
QV_REGISTER_METHOD(CSlnDoProfileSync, GetProfile)
QV_REGISTER_METHOD(CSlnDoProfileSync, OnLoadProfileFinished1)
QV_REGISTER_METHOD(CSlnDoProfileSync, OnLoadProfileFinished)
QV_REGISTER_METHOD(CSlnDoProfileSync, OnEvent_formChanged)
QV_REGISTER_METHOD(CSlnDoProfileSync, SolutionTreeLookup)

namespace {

// Accepts regular files only, so a folder or a device at the path does not count as a profile
// worth keeping.
bool IsExistingFile(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The result holds the leg through its base type and is null when the object could not be created.
CTTPtr<CPathBase> PathLeg(const std::string& path) {
  CTTPtr<CPathUnparsedPath> leg(CreateObjectByClassKey(CPathUnparsedPath::ClassKey()));
  if (leg.Peek()) leg.Peek()->SetText(path);
  return CTTPtr<CPathBase>(leg.Peek());
}

}  // namespace

// Zero in either pending field means that no deferred call is queued, which is what lets the first
// change post one.
void CSlnDoProfileSync::PostConstruct() {
  CSlnWChildMap::PostConstruct();
  m_StatusAttributes.fill(0);
  m_nAggregatedStatus = 0;
  m_nPendingSaveCall = 0;
  m_nPendingChangeCall = 0;
}

CSyncProfileDoc* CSlnDoProfileSync::GetProfileDoc() const {
  CSyncProfileDoc* document = m_spProfileDoc.Peek();
  return LiveCast<CSyncProfileDoc>(document);
}

void CSlnDoProfileSync::SetProfileDoc(CSyncProfileDoc* document) {
  m_spProfileDoc = CTTPtr<CSyncProfileDoc>(document);
}

CSlnSerializeFunc* CSlnDoProfileSync::GetProfileSerializer() {
  return dynamic_cast<CSlnSerializeFunc*>(GetChildSolution(DaValue(kSerializerKey)).Get());
}

void CSlnDoProfileSync::MGetProfile(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(CSPtr(GetProfileDoc())));
}

// The finish notification, the file path and the serializer's place among the children must all be
// set before SetTargetStateDone, because the handlers may run before that call returns. A missing
// file counts as no error here, which is what leads the first handler on to the configuration
// store.
void CSlnDoProfileSync::ActivateSolution() {
  if (!QV_CHECK(m_ParentSolutionPtr)) return;
  SetCurrentState(kIdle);
  const qv::profile::ProfilePlace place = qv::profile::ChooseProfilePlace();
  m_StrLoadedPath = place.path;
  qv::SetSettingsState(place.settingsState);

  CTTPtr<CSlnSerializeFunc> serializer(CreateObjectByClassKey(CSlnSerializeFunc::ClassKey()));
  CTTPtr<CSlnIOReadFileOperation> read(CreateObjectByClassKey(CSlnIOReadFileOperation::ClassKey()));
  if (!serializer.Peek() || !read.Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::ActivateSolution");
    return;
  }
  // The profile is the program's own file: it may create the classes of jobs.
  serializer.Peek()->m_DocumentSource = qv::DocumentSource::OwnFile;
  ActivateChildSolution(DaValue(kSerializerKey), CSPtr(serializer.Peek()));
  if (HasPendingError()) return;
  serializer.Peek()->m_DaMethodOnFinishedNotify = DaValue(M_OnLoadProfileFinished1);
  read.Peek()->m_spFilePath = PathLeg(place.path);
  read.Peek()->m_bMissingIsNoError = 1;
  read.Peek()->m_bRunInline = 1;

  // While this is set, AddUserMessage swallows the question of the reading operation. It is
  // cleared before the error check so that an early return cannot leave it set.
  m_bLoading = true;
  serializer.Peek()->SetTargetStateDone(CTTPtr<CSlnIOOperation>(read.Peek()));
  m_bLoading = false;
  if (HasPendingError()) return;
  EndWaitingRead(*serializer.Peek());
  if (HasPendingError()) return;
  // Needs the document that the finish handler installed, so it comes after the load has been
  // brought to its end.
  InitializeActivateAssociation();
  if (HasPendingError()) return;
  AddActivityLogLine(CID("msg_activity_started"));
}

void CSlnDoProfileSync::EndWaitingRead(CSlnSerializeFunc& serializer) {
  // A read that failed waits for the user's Retry while the start goes on
  // without a profile. Its failure ends the load instead, like a damaged file.
  if (serializer.CurrentState() != kOperationRunning) return;
  // Holds the worker through its removal from the serializer's children below.
  CTTPtr<CSlnIOOperation> worker = serializer.m_spSlnWorkHorse;
  if (!worker.Peek()) return;
  // The error moves to the serializer before the state changes, because the load handlers decide
  // by the serializer's m_StdErrorPtr. The worker's own notification is cleared so that it has no
  // method left to call when it is removed.
  serializer.m_StdErrorPtr = worker.Peek()->m_StdErrorPtr;
  worker.Peek()->m_DaMethodOnFinishedNotify = DaValue();
  serializer.RemoveChildSolution(DaValue(CSlnSerializeFunc::kWorkHorseKey));
  if (HasPendingError()) return;
  if (!serializer.m_StdErrorPtr.Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::EndWaitingRead");
    return;
  }
  serializer.SetCurrentState(kOperationDone);
}

void CSlnDoProfileSync::MOnLoadProfileFinished1(DaValueList&, DaValueList&) {
  CSlnSerializeFunc* serializer = GetProfileSerializer();
  if (!serializer) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::MOnLoadProfileFinished1");
    return;
  }
  // An error also skips the store: a damaged file is reported, not silently replaced by whatever
  // the store holds.
  if (serializer->m_StdErrorPtr.Peek() || serializer->GetDataObject()) {
    InvokeNoParams(this, M_OnLoadProfileFinished);
    return;
  }
  // No file, or nothing in it: the configuration store may hold a profile.
  serializer->ResetSolutionState();
  // The second read reports to the other handler. With the first one still set, an empty store
  // would lead back here and start the same read again.
  serializer->m_DaMethodOnFinishedNotify = DaValue(M_OnLoadProfileFinished);
  CTTPtr<CSlnIOReadRegistryOperation> read(
      CreateObjectByClassKey(CSlnIOReadRegistryOperation::ClassKey()));
  if (CONFIG_KEY_DEF_PROFILE.IsNull() || !read.Peek()) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::MOnLoadProfileFinished1");
    return;
  }
  read.Peek()->m_ConfigKeyID = CONFIG_KEY_DEF_PROFILE;
  serializer->SetTargetStateDone(CTTPtr<CSlnIOOperation>(read.Peek()));
}

// Ends the load for all sources. A failed or empty load still leaves the runner with a usable
// document, since a new one with one job takes its place. The order matters: the document is
// installed, its jobs are activated, and only then are the windows told and given the runner.
void CSlnDoProfileSync::MOnLoadProfileFinished(DaValueList&, DaValueList&) {
  constexpr const char* kPlace = "CSlnDoProfileSync::MOnLoadProfileFinished";
  // Done once: a trace object that already exists is kept, and the handler for the form option is
  // not added again.
  if (!FindTraceMessages()) {
    CTTPtr<CTraceMessages> trace(CreateObjectByClassKey(CTraceMessages::ClassKey()));
    CTTPtr<CAppSettings> settings = GetAppSettings();
    if (!settings.Peek() || !trace.Peek()) return;
    SetGlobalObject(CTraceMessages::ClassKey(), DaValue(CSPtr(trace.Peek())));
    if (COptionNode* form = settings.Peek()->Event_form.Peek())
      AddEventHandler(form, form->m_cidChangeEvent, this);
    InitializeTraceMessage(*trace.Peek());
    if (HasPendingError()) return;
  }
  CSlnSerializeFunc* serializer = GetProfileSerializer();
  if (!serializer) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const bool failed = serializer->m_StdErrorPtr.Peek() != nullptr;
  if (failed) {
    ReportUnreadableProfile(*serializer);
    if (HasPendingError()) return;
  }
  // Takes its own hold on the document before the serializer lets go of it in the next statement.
  // After a failure nothing is taken over, even if the serializer has a data object.
  CTTPtr<CSyncProfileDoc> loaded(
      failed ? nullptr : dynamic_cast<CSyncProfileDoc*>(serializer->GetDataObject().Get()));
  serializer->SetDataObject(CSPtr());
  if (loaded.Peek()) {
    m_spProfileDoc = loaded;
  } else {
    // What could not be read stays on disk until a save would replace it.
    if (IsExistingFile(m_StrLoadedPath)) m_StrBrokenProfilePath = m_StrLoadedPath;
    m_spProfileDoc = CTTPtr<CSyncProfileDoc>(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
    CTTPtr<CSlnDoAssocSync> job = CreateNewAssociation();
    if (!m_spProfileDoc.Peek() || !job.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    m_spProfileDoc.Peek()->AddTail(DaValue(CSPtr(job.Peek())));
    if (HasPendingError()) return;
  }
  ActivateAllAssociations();
  if (HasPendingError()) return;
  // The windows hear of the profile; it is not saved for being loaded.
  Invoke1(this, M_FireSyncProfileChanged, PR_Def, DaValue(0));
  if (HasPendingError()) return;
  CFunc* windows = LookupGlobalObject(C_CAllProfileWnds).GetPtr();
  if (!IsAliveObject(windows)) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Comes last, so a window that asks the runner for its profile finds the document and its jobs
  // ready.
  Invoke1(windows, M_AddProfile, PR_Def, DaValue(CSPtr(this)));
}

void CSlnDoProfileSync::ActivateAllAssociations() {
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) return;
  // GetNext moves the position on before the job is activated, and the walk ends at the first
  // pending error. Entries that are no jobs are passed over.
  for (Position position = profile->GetHeadPosition(); position && !HasPendingError();) {
    if (CSlnDoAssocSync* job = qv::profile::JobIn(profile->GetNext(position)))
      ActivateAssociation(job);
  }
}

void CSlnDoProfileSync::ActivateAssociation(CSlnDoAssocSync* job) {
  if (!job) {
    QV_GENERAL_ERROR("CSlnDoProfileSync::ActivateAssociation");
    return;
  }
  const CSPtr held(job);
  // The job is its own key in the child map. The local hold keeps it alive during the activation.
  ActivateChildSolution(DaValue(held), held);
  if (HasPendingError()) return;
  AddEventHandler(job, M_OnSyncAssocChanged, this);
  if (HasPendingError()) return;
  // Builds a chain: a tree's change goes to its job, and the job's change goes to the runner,
  // whose MOnSyncAssocChanged starts the notification and the save.
  ForEachTree(*job, [&](CSyncTreeDoc& tree) {
    AddEventHandler(&tree, M_OnSyncTreeChanged, job);
    return !HasPendingError();
  });
}

// Makes the stored selection valid. An ID that matches no job is replaced by that of the first job
// and the group selection is dropped with it; if the job exists, only a group name that is no
// longer found is dropped. An empty profile is an error, as there is nothing to select.
void CSlnDoProfileSync::InitializeActivateAssociation() {
  constexpr const char* kPlace = "CSlnDoProfileSync::InitializeActivateAssociation";
  CSyncProfileDoc* profile = GetProfileDoc();
  if (!profile) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (!profile->GetAssocByID(profile->m_SelectAssociationCID).Peek()) {
    auto* first = profile->GetCount() > 0
                      ? dynamic_cast<CSlnDoAssocSync*>(profile->GetHead().GetPtr())
                      : nullptr;
    if (!first) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    profile->m_SelectAssociationCID = first->m_AssocID;
    profile->m_spSelectGroupName.Release();
    return;
  }
  if (!GetSyncGroupPosByName(GetSelectGroupName())) profile->m_spSelectGroupName.Release();
}

void CSlnDoProfileSync::InitializeTraceMessage(CTraceMessages& trace) {
  CTTPtr<CAppSettings> settings = GetAppSettings();
  // The leading :: picks the free function; without it the lookup would stop at this one-parameter
  // member of the same name.
  if (settings.Peek()) ::InitializeTraceMessage(trace, *settings.Peek());
}

void CSlnDoProfileSync::MOnEvent_formChanged(DaValueList&, DaValueList&) {
  if (CTraceMessages* trace = FindTraceMessages()) InitializeTraceMessage(*trace);
}

void CSlnDoProfileSync::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  if (!QV_CHECK(in.FindByKey(PR_Def) != nullptr)) return;
  if (CSlnBase* parent = Parent()) {
    // Passes the request up with the same lists, so the answer lands directly in the caller's out.
    // The hold keeps the parent alive during the call.
    const CSPtr hold(parent);
    Invoke(parent, in, out);
  }
}

// The save has to come before the children are removed, since it works through the serializer
// child.
void CSlnDoProfileSync::DeactivateSolution() {
  AddActivityLogLine(CID("msg_activity_finished"));
  SaveProfile();
  // A save that got as far as starting has zeroed the field. If it is still set, the attempt
  // returned false with a queued save outstanding, and it is tried once more.
  if (m_nPendingSaveCall != 0) SaveProfile();
  ResetSolutionState();
  RemoveAllChildSolutions();
  SetCurrentState(kInactive);
  m_ChildrenMapPtr.Release();
}

namespace {

// A null node gives null, so lookups can be chained without a check between them.
CFunc* LookupBelow(CFunc* node, const CID& classKey) {
  if (!node || node->IsDestroyed() || HasPendingError()) return nullptr;
  CFunc* found = InvokeGet1(node, M_SolutionTreeLookup, classKey).GetPtr();
  return LiveCast<CFunc>(found);
}

}  // namespace

CSlnDoProfileSync* FindProfileRunner() {
  // The node of the user's work below the root answers for the runner.
  CFunc* work = LookupBelow(CSlnRoot::Find(), C_CSlnDoWhatTheyWant);
  return dynamic_cast<CSlnDoProfileSync*>(LookupBelow(work, CSlnDoProfileSync::ClassKey()));
}

namespace {

// Runs during static initialisation, but only installs the finder; the runner is looked up anew on
// each call. The comma expression exists to give the constant a value.
const bool g_profileDocFinder = (InstallProfileDocFinder([]() -> CSyncProfileDoc* {
                                   CSlnDoProfileSync* runner = FindProfileRunner();
                                   return runner ? runner->GetProfileDoc() : nullptr;
                                 }),
                                 true);

}  // namespace
