/*
 * Builds a working set of engine objects around one runner and lets a test talk to it in JSON
 * text. The constructor fills the global object map, attaches an event recorder to the runner,
 * hangs the runner below a host and puts a root into the map that answers look-ups with it. Ask
 * then expands a request against the live objects and hands it to ProcessRestRequest. The
 * destructor takes these links apart in a fixed order, because the map and the base folder are
 * shared by the whole process.
 */
#include "tests/ui/rest/RestTestWorld.h"

#include <algorithm>
#include <filesystem>

#include "engine/documents/SyncGroupDoc.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/FixedNodes.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/model/SettingsStateMaster.h"
#include "settings/stores/ConfigDataMasters.h"
#include "ui/rest/JsonJobObjects.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/RestRequest.h"

QV_REGISTER_CLASS(CRestTestRoot)
QV_REGISTER_CLASS(CRestEventCounter)
QV_REGISTER_METHOD(CRestTestRoot, SolutionTreeLookup)

void CRestTestRoot::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  // The key under PR_Def picks the answer: the root itself for C_CSlnDoWhatTheyWant, the runner
  // for C_CSlnDoProfileSync. Any other key leaves the output list as it was.
  const DaValue key = in.LookupByKey(PR_Def);
  if (key.IsKey() && key.GetKey() == C_CSlnDoWhatTheyWant) out.SetDef(DaValue(CSPtr(this)));
  if (key.IsKey() && key.GetKey() == C_CSlnDoProfileSync)
    out.SetDef(DaValue(CSPtr(m_Runner.Get())));
}

// The class registers no methods of its own, so the events it is attached to end up here. The
// method key is read from the last entry of the list; an empty list is ignored.
void CRestEventCounter::MethodNotFound(DaValueList& in, DaValueList&) {
  if (in.Count() > 0) events.push_back(in.Last().GetKey());
}

size_t CRestEventCounter::Of(const CID& event) const {
  return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

namespace qv::test {
namespace {

// Walks the job's folder map by position. In a map of two, index 1 advances once and gives the
// second folder, while index 2 runs off the end and gives null. A missing map or a value of
// another type gives null too.
CSyncSuperTreeDoc* FolderAt(CSlnDoAssocSync& job, int index) {
  auto* folders = dynamic_cast<CUnivOrderedMap*>(job.m_SuperTreesPtr.Get());
  if (!folders) return nullptr;
  Position position = folders->GetFirstPosition();
  for (; position && index > 0; --index) folders->GetNextValue(position);
  return position ? dynamic_cast<CSyncSuperTreeDoc*>(folders->GetValueAt(position).GetPtr())
                  : nullptr;
}

CFunc* AdministeredState() {
  // The static pointer keeps the object alive after the return, since the caller gets a plain
  // pointer. Each call puts a fresh object in its place.
  static CSPtr state;
  state = CreateObjectByClassKey(CSettingsStateMaster::ClassKey());
  static_cast<CSettingsStateMaster*>(state.Get())->m_nSettingsState = kSettingsStateAdministered;
  return state.Get();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the placeholder is
  // not expanded again. The placeholder must not be empty, as an empty text is found at every
  // position.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

RestTestWorld::Administered::Administered()
    : state(CSettingsStateMaster::ClassKey(), AdministeredState()) {}

// Members are initialised in the order of their declaration: appSettings has to come before
// appSettingsSource, which takes its pointer, and previousBase is read before the body changes the
// base folder.
RestTestWorld::RestTestWorld()
    : previousBase(CThreadGlobals::Instance().BaseFolder()),
      settingsState(CSettingsStateMaster::ClassKey(), nullptr),
      stores(CAggregatedConfigDataMaster::ClassKey(), nullptr),
      windows(C_CAllProfileWnds, CreateObjectByClassKey(CAllProfileWnds::ClassKey()).Get()),
      appSettings(CreateObjectByClassKey(CAppSettings::ClassKey())),
      appSettingsSource(appSettings.Peek()),
      host(CreateObjectByClassKey(CSlnWChildMap::ClassKey())),
      runner(CreateObjectByClassKey(CSlnDoProfileSync::ClassKey())),
      recorder(CreateObjectByClassKey(CRestEventCounter::ClassKey())) {
  std::filesystem::create_directories(home / "install");
  CThreadGlobals::Instance().SetBaseFolder(home / "install");
  // Made only when there is none yet; the flag lets the destructor remove just what was made here.
  if (!CBackgroundOperation::Find()) {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    ownsBackground_ = true;
  }
  // Attached before the jobs are made below, so whatever events the set-up fires are already
  // recorded when a test begins. Tests should compare counts with that in mind.
  for (const CID& event : {M_OnJobsReordered, M_OnNewJobCreated, M_OnJobSelected, M_OnJobDeleted})
    AddEventHandler(runner.Peek(), event, recorder.Peek());
  static_cast<CSlnBase*>(host.Get())
      ->ActivateChildSolution(DaValue(C_CSlnDoProfileSync), CSPtr(runner.Peek()));
  root_ = CreateObjectByClassKey(CRestTestRoot::ClassKey());
  static_cast<CRestTestRoot*>(root_.Get())->m_Runner = CWPtr(runner.Peek());
  rootEntry_ = std::make_unique<ScopedGlobalObject>(CSlnRoot::ClassKey(), root_.Get());
  // The scratch home's profile starts with a job of its own.
  CSyncProfileDoc* profile = runner->GetProfileDoc();
  // The head is read afresh on each pass, so the loop ends only because RemoveAssoc takes that job
  // out of the profile.
  while (profile && profile->GetCount() > 0)
    runner->RemoveAssoc(dynamic_cast<CSlnDoAssocSync*>(profile->GetHead().GetPtr()));
  // The local reference ends with each pass. From then on alpha and beta are plain pointers, valid
  // only while the runner's side keeps the jobs.
  for (CSlnDoAssocSync** job : {&alpha, &beta}) {
    CTTPtr<CSlnDoAssocSync> made = runner->CreateNewAssoc();
    *job = made.Peek();
  }
  alpha->m_sGivenName = NewStringObject("Alpha");
  beta->m_sGivenName = NewStringObject("Beta");
  localFolder = folders / "local";
  std::filesystem::create_directories(localFolder);
  alphaLocal = FolderAt(*alpha, 0);
  alphaFtp = FolderAt(*alpha, 1);
  GetFirstTreeDoc(alphaLocal)->ChangePath(localFolder);
  GetFirstTreeDoc(alphaFtp)->ChangePath(std::string("ftp://me:") + kFtpPassword +
                                        "@127.0.0.1:2121/backup");
  CTTPtr<CSyncGroupDoc> team = runner->CreateNewSyncGroupByName("Team");
  // The group stores the job's ID, not the job.
  team->m_spAssociationIDs->AddTail(DaValue(alpha->m_AssocID));
  runner->SetActiveAssociationByDefault(alpha);
}

RestTestWorld::~RestTestWorld() {
  // The root's entry goes first, so no look-up can reach the runner while it is being taken down.
  // The host lets go of it next, then the fixture. The other members follow after the body, in
  // reverse order of declaration.
  rootEntry_.reset();
  static_cast<CSlnBase*>(host.Get())->RemoveChildSolution(DaValue(C_CSlnDoProfileSync));
  runner.Release();
  if (ownsBackground_) SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  CThreadGlobals::Instance().SetBaseFolder(previousBase);
}

std::vector<std::string> RestTestWorld::JobNames() const {
  std::vector<std::string> names;
  CSyncProfileDoc* profile = runner->GetProfileDoc();
  // GetNext returns the current entry and moves the position on, so the loop needs no step of its
  // own. Without a profile the list stays empty; an entry that is no job shows as "?", which keeps
  // the count and order intact.
  for (Position position = profile ? profile->GetHeadPosition() : nullptr; position;) {
    auto* job = dynamic_cast<CSlnDoAssocSync*>(profile->GetNext(position).GetPtr());
    names.push_back(job ? job->GetAssocName() : "?");
  }
  return names;
}

std::string RestTestWorld::Expand(std::string text) const {
  Replace(text, "{A}", IDToHexText(alpha->m_AssocID));
  Replace(text, "{B}", IDToHexText(beta->m_AssocID));
  Replace(text, "{R1}", IDToHexText(alphaLocal->m_cidTreeID));
  Replace(text, "{R2}", IDToHexText(alphaFtp->m_cidTreeID));
  // Beta's folders are looked up at each call instead of being kept as pointers. If one is gone,
  // its placeholder stays in the text.
  if (CSyncSuperTreeDoc* first = FolderAt(*beta, 0))
    Replace(text, "{Q1}", IDToHexText(first->m_cidTreeID));
  if (CSyncSuperTreeDoc* second = FolderAt(*beta, 1))
    Replace(text, "{Q2}", IDToHexText(second->m_cidTreeID));
  Replace(text, "{LOCAL}", JsonEscapeString(localFolder));
  // Localised texts depend on the language files an earlier test loaded.
  std::string empty;
  if (CSyncSuperTreeDoc* first = FolderAt(*beta, 0))
    GetStringObjectText(DaValue(first->GetViewName()), empty);
  Replace(text, "{EMPTY}", JsonEscapeString(empty));
  // The test's own pairs come last and in their order: a pair that turns "{X}" into "{A}" leaves
  // "{A}" standing, as the jobs' IDs are already filled in.
  for (const auto& [from, to] : placeholders) Replace(text, from, to);
  return text;
}

std::string RestTestWorld::Ask(const std::string& request) {
  std::string reply;
  // Only the request is expanded; the reply comes back as written, so expected texts need their
  // own call of Expand. A result other than 0 marks the test as failed but still returns the
  // reply.
  EXPECT_EQ(ProcessRestRequest(Expand(request), reply), 0) << request;
  return reply;
}

}  // namespace qv::test
