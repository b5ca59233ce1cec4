/*
 * Puts a root object of its own into the global slot where the engine looks for the solution root,
 * and lets it answer with a runner built here. The constructor installs the settings source, the
 * background work and the root; Renew then builds a runner with its profile, jobs and group and
 * hands it to the root as the last step. The root's runner pointer is the one piece of state that
 * Renew, UseRunner, Clear and Runner share, so a look-up sees a change at once.
 */
#include "tests/support/SmallProfile.h"

#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/core/Keys.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "settings/model/AppSettingsSource.h"

namespace {

// Answers the look-ups of the profile runner with the small profile's runner.
class CSmallProfileRoot : public CSlnRoot {
  QV_DECLARE_CLASS(CSmallProfileRoot, CSlnRoot)
 public:
  // The class key asked for selects the answer: this root itself or the runner it holds now. For
  // another key, or a value that is no key, `out` stays as it came.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
    const DaValue key = in.LookupByKey(PR_Def);
    if (key.IsKey() && key.GetKey() == C_CSlnDoWhatTheyWant) out.SetDef(DaValue(CSPtr(this)));
    if (key.IsKey() && key.GetKey() == C_CSlnDoProfileSync) out.SetDef(DaValue(m_spRunner));
  }
  CSPtr m_spRunner;
};

// Made at the first call and kept until the program ends, so successive SmallProfile objects share
// one settings object and see each other's changes.
CTTPtr<CAppSettings>& Settings() {
  static CTTPtr<CAppSettings> settings(CreateObjectByClassKey(CAppSettings::ClassKey()));
  return settings;
}

CTTPtr<CAppSettings> SettingsSource() { return Settings(); }

// Walks the job's map in its order: index 0 stays at the first entry, index 1 takes one step. Null
// when the job has no such map, the map has too few entries, or the entry is of another class.
CSyncSuperTreeDoc* FolderAt(CSlnDoAssocSync& job, int index) {
  auto* folders = dynamic_cast<CUnivOrderedMap*>(job.m_SuperTreesPtr.Get());
  Position position = folders ? folders->GetFirstPosition() : nullptr;
  for (; position && index > 0; --index) folders->GetNextValue(position);
  return position ? dynamic_cast<CSyncSuperTreeDoc*>(folders->GetValueAt(position).GetPtr())
                  : nullptr;
}

CSyncTreeDoc* FirstTree(CSyncSuperTreeDoc* folder) {
  Position position = folder ? folder->GetFirstPosition() : nullptr;
  return position ? dynamic_cast<CSyncTreeDoc*>(folder->GetValueAt(position).GetPtr()) : nullptr;
}

}  // namespace

QV_REGISTER_CLASS(CSmallProfileRoot)
QV_REGISTER_METHOD(CSmallProfileRoot, SolutionTreeLookup)

namespace qv::test {

SmallProfile::SmallProfile() : root_(CreateObjectByClassKey(CSmallProfileRoot::ClassKey())) {
  previousSource_ = SetAppSettingsSource(&SettingsSource);
  // A job's stop asks the background work for its tasks.
  if (!CBackgroundOperation::Find())
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  SetGlobalObject(CSlnRoot::ClassKey(), DaValue(root_));
}

SmallProfile::~SmallProfile() {
  // The runner goes while the root is still installed; only then are the global slot emptied and
  // the earlier settings source put back.
  Clear();
  SetGlobalObject(CSlnRoot::ClassKey(), DaValue());
  SetAppSettingsSource(previousSource_);
}

CSlnDoProfileSync* SmallProfile::Runner() const {
  // The cast relies on UseRunner and Renew, the two places that set the pointer, storing nothing
  // but a CSlnDoProfileSync.
  return static_cast<CSlnDoProfileSync*>(
      static_cast<CSmallProfileRoot*>(root_.Get())->m_spRunner.Get());
}

void SmallProfile::UseRunner(CSlnDoProfileSync* runner) {
  static_cast<CSmallProfileRoot*>(root_.Get())->m_spRunner = CSPtr(runner);
}

void SmallProfile::Clear() { static_cast<CSmallProfileRoot*>(root_.Get())->m_spRunner.Release(); }

// Builds everything on the side: a return of false at any step leaves the root with the runner it
// had before.
bool SmallProfile::Renew(const std::string& localFolder, const std::string& secondName) {
  CSPtr runnerObject = CreateObjectByClassKey(CSlnDoProfileSync::ClassKey());
  auto* runner = static_cast<CSlnDoProfileSync*>(runnerObject.Get());
  CTTPtr<CSyncProfileDoc> profile(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  if (!runner || !profile.Peek()) return false;
  if (!profile->m_spSyncGroup.Peek())
    profile->m_spSyncGroup = CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
  runner->SetProfileDoc(profile.Peek());
  for (const std::string& name : {std::string("Alpha"), secondName}) {
    CTTPtr<CSlnDoAssocSync> job = runner->CreateNewAssociation();
    if (!job.Peek()) return false;
    job->m_sGivenName = NewStringObject(name);
    profile->AddTail(DaValue(CSPtr(job.Peek())));
  }
  // Found by its place, as the first job added, so a `secondName` of "Alpha" too would not mix
  // them up.
  auto* alpha = dynamic_cast<CSlnDoAssocSync*>(profile->GetHead().GetPtr());
  CSyncTreeDoc* local = FirstTree(FolderAt(*alpha, 0));
  CSyncTreeDoc* ftp = FirstTree(FolderAt(*alpha, 1));
  if (!local || !ftp || !local->ChangePath(localFolder) ||
      !ftp->ChangePath(std::string("ftp://me:") + kFtpPassword + "@127.0.0.1:2121/x"))
    return false;
  CTTPtr<CSyncGroupDoc> group = runner->CreateNewSyncGroupByName("Team");
  if (!group.Peek()) return false;
  // The group refers to the job by its ID, and the second job stays outside any group made here.
  group->m_spAssociationIDs->AddTail(DaValue(alpha->m_AssocID));
  static_cast<CSmallProfileRoot*>(root_.Get())->m_spRunner = runnerObject;
  return true;
}

}  // namespace qv::test
