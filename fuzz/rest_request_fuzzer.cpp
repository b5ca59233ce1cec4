// The profile page's JSON command interface fed requests of outside over a
// small profile of its own, made afresh for every input: two jobs, one with
// a local and an FTP folder whose location holds a password, and a group.
// Every request gets one reply that parses as JSON (or, where the interface
// allows it, none), the result is always 0, and the password never shows.
#include <cstdlib>
#include <string>

#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"
#include "settings/documents/Json.h"
#include "settings/model/AppSettingsSource.h"
#include "ui/rest/JsonJobObjects.h"
#include "ui/rest/RestRequest.h"

namespace {

constexpr char kPassword[] = "fuzz-S3cret";

// Answers the look-ups of the profile runner with the fuzzer's runner.
class CFuzzRoot : public CSlnRoot {
  QV_DECLARE_CLASS(CFuzzRoot, CSlnRoot)
 public:
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
    const DaValue key = in.LookupByKey(PR_Def);
    if (key.IsKey() && key.GetKey() == C_CSlnDoWhatTheyWant) out.SetDef(DaValue(CSPtr(this)));
    if (key.IsKey() && key.GetKey() == C_CSlnDoProfileSync) out.SetDef(DaValue(m_spRunner));
  }
  CSPtr m_spRunner;
};

// Nobody answers boxes here.
class SilentBox : public qv::IErrorBox {
 public:
  qv::BoxAnswer Show(const qv::ErrorBoxRequest& request) override {
    return qv::DeclinedAnswer(request.buttons);
  }
};

void Require(bool condition) {
  if (!condition) abort();
}

CSyncSuperTreeDoc* FolderAt(CSlnDoAssocSync& job, int index) {
  auto* folders = dynamic_cast<CUnivOrderedMap*>(job.m_SuperTreesPtr.Get());
  Position position = folders ? folders->GetFirstPosition() : nullptr;
  for (; position && index > 0; --index) folders->GetNextValue(position);
  return position ? dynamic_cast<CSyncSuperTreeDoc*>(folders->GetValueAt(position).GetPtr())
                  : nullptr;
}

CSPtr MakeRunner() {
  CSPtr runnerObject = CreateObjectByClassKey(CSlnDoProfileSync::ClassKey());
  auto* runner = static_cast<CSlnDoProfileSync*>(runnerObject.Get());
  CTTPtr<CSyncProfileDoc> profile(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  if (!profile->m_spSyncGroup.Peek())
    profile->m_spSyncGroup = CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
  runner->SetProfileDoc(profile.Peek());
  for (const char* name : {"Alpha", "Beta"}) {
    CTTPtr<CSlnDoAssocSync> job = runner->CreateNewAssociation();
    if (!job.Peek()) return CSPtr();
    job->m_sGivenName = NewStringObject(name);
    profile->AddTail(DaValue(CSPtr(job.Peek())));
  }
  auto* alpha = dynamic_cast<CSlnDoAssocSync*>(profile->GetHead().GetPtr());
  qv::GetFirstTreeDoc(FolderAt(*alpha, 0))->ChangePath("/tmp");
  qv::GetFirstTreeDoc(FolderAt(*alpha, 1))
      ->ChangePath(std::string("ftp://me:") + kPassword + "@127.0.0.1:2121/x");
  CTTPtr<CSyncGroupDoc> group = runner->CreateNewSyncGroupByName("Team");
  group->m_spAssociationIDs->AddTail(DaValue(alpha->m_AssocID));
  return runnerObject;
}

CTTPtr<CAppSettings>& Settings() {
  static CTTPtr<CAppSettings> settings(CreateObjectByClassKey(CAppSettings::ClassKey()));
  return settings;
}

CTTPtr<CAppSettings> SettingsSource() { return Settings(); }

struct World {
  World()
      : root(CreateObjectByClassKey(CFuzzRoot::ClassKey())),
        trace(CreateObjectByClassKey(CTraceMessages::ClassKey())) {
    qv::SetErrorBox(&box);
    SetAppSettingsSource(&SettingsSource);
    // A job's stop asks the background work for its tasks.
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    SetGlobalObject(CSlnRoot::ClassKey(), DaValue(root));
    SetGlobalObject(CTraceMessages::ClassKey(), DaValue(trace));
  }
  SilentBox box;
  CSPtr root;
  CSPtr trace;
};

}  // namespace

QV_REGISTER_CLASS(CFuzzRoot)
QV_REGISTER_METHOD(CFuzzRoot, SolutionTreeLookup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  ScopedErrorContext context;
  auto* root = static_cast<CFuzzRoot*>(world.root.Get());
  root->m_spRunner = MakeRunner();
  if (!root->m_spRunner)
    for (const std::string& t : context.ErrorTexts()) fprintf(stderr, "%s\n", t.c_str());
  Require(static_cast<bool>(root->m_spRunner));
  std::string reply;
  Require(qv::ProcessRestRequest(std::string_view(reinterpret_cast<const char*>(data), size),
                                 reply) == 0);
  if (!reply.empty()) {
    const auto parsed = qv::JsonParse(reply);
    Require(parsed &&
            (parsed->type == qv::JsonType::Object || parsed->type == qv::JsonType::Array));
  }
  Require(reply.find(kPassword) == std::string::npos);
  root->m_spRunner.Release();
  static_cast<CTraceMessages*>(world.trace.Get())->Clear();
  return 0;
}
