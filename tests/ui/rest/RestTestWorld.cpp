#include "tests/ui/rest/RestTestWorld.h"

#include <filesystem>

#include "engine/documents/SyncGroupDoc.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/solution/FixedNodes.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "ui/rest/JsonJobObjects.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/RestRequest.h"

QV_REGISTER_CLASS(CRestTestRoot)
QV_REGISTER_METHOD(CRestTestRoot, SolutionTreeLookup)

void CRestTestRoot::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  const DaValue key = in.LookupByKey(PR_Def);
  if (key.IsKey() && key.GetKey() == C_CSlnDoWhatTheyWant) out.SetDef(DaValue(CSPtr(this)));
  if (key.IsKey() && key.GetKey() == C_CSlnDoProfileSync)
    out.SetDef(DaValue(CSPtr(m_Runner.Get())));
}

namespace qv::test {
namespace {

CSyncSuperTreeDoc* FolderAt(CSlnDoAssocSync& job, int index) {
  auto* folders = dynamic_cast<CUnivOrderedMap*>(job.m_SuperTreesPtr.Get());
  if (!folders) return nullptr;
  Position position = folders->GetFirstPosition();
  for (; position && index > 0; --index) folders->GetNextValue(position);
  return position ? dynamic_cast<CSyncSuperTreeDoc*>(folders->GetValueAt(position).GetPtr())
                  : nullptr;
}

CFunc* AdministeredState() {
  static CSPtr state;
  state = CreateObjectByClassKey(CSettingsStateMaster::ClassKey());
  static_cast<CSettingsStateMaster*>(state.Get())->m_nSettingsState = kSettingsStateAdministered;
  return state.Get();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

RestTestWorld::Administered::Administered()
    : state(CSettingsStateMaster::ClassKey(), AdministeredState()) {}

RestTestWorld::RestTestWorld() {
  Start();
  root_ = CreateObjectByClassKey(CRestTestRoot::ClassKey());
  static_cast<CRestTestRoot*>(root_.Get())->m_Runner = CWPtr(runner.Peek());
  rootEntry_ = std::make_unique<ScopedGlobalObject>(CSlnRoot::ClassKey(), root_.Get());
  // The scratch home's profile starts with a job of its own.
  while (CSlnDoAssocSync* first = JobAt(0)) runner->RemoveAssoc(first);
  alpha = AddJob("Alpha");
  beta = AddJob("Beta");
  localFolder = folders / "local";
  std::filesystem::create_directories(localFolder);
  alphaLocal = FolderAt(*alpha, 0);
  alphaFtp = FolderAt(*alpha, 1);
  GetFirstTreeDoc(alphaLocal)->ChangePath(localFolder);
  GetFirstTreeDoc(alphaFtp)->ChangePath(std::string("ftp://me:") + kFtpPassword +
                                        "@127.0.0.1:2121/backup");
  CTTPtr<CSyncGroupDoc> team = runner->CreateNewSyncGroupByName("Team");
  team->m_spAssociationIDs->AddTail(DaValue(alpha->m_AssocID));
  runner->SetActiveAssociationByDefault(alpha);
}

RestTestWorld::~RestTestWorld() { rootEntry_.reset(); }

std::string RestTestWorld::Expand(std::string text) const {
  Replace(text, "{A}", IDToHexText(alpha->m_AssocID));
  Replace(text, "{B}", IDToHexText(beta->m_AssocID));
  Replace(text, "{R1}", IDToHexText(alphaLocal->m_cidTreeID));
  Replace(text, "{R2}", IDToHexText(alphaFtp->m_cidTreeID));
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
  for (const auto& [from, to] : placeholders) Replace(text, from, to);
  return text;
}

std::string RestTestWorld::Ask(const std::string& request) {
  std::string reply;
  EXPECT_EQ(ProcessRestRequest(Expand(request), reply), 0) << request;
  return reply;
}

}  // namespace qv::test
