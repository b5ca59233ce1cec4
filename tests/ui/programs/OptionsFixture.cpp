// The program of the options window's page suite: a profile runner over the
// scratch home the environment names, with one job "Photos" over the two
// folders given, synchronised once; then the profile window opens in the
// page host. The page suite opens the options and find windows from there.
// The addresses of the windows it opens go to the browser command.
#include <cstdio>
#include <string>

#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"
#include "settings/model/AssociationSettings.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/SmallProfile.h"
#include "ui/PageErrorBox.h"
#include "ui/PageWindowSession.h"
#include "ui/menus/MenuItemCharacteristics.h"

namespace {

// The job's folders, first to last.
std::vector<CSyncTreeDoc*> TreesOf(CSlnDoAssocSync& job) {
  std::vector<CSyncTreeDoc*> trees;
  auto* folders = dynamic_cast<CUnivOrderedMap*>(job.m_SuperTreesPtr.Get());
  for (Position at = folders ? folders->GetFirstPosition() : nullptr; at;) {
    auto* folder = dynamic_cast<CSyncSuperTreeDoc*>(folders->GetNextValue(at).GetPtr());
    const Position first = folder ? folder->GetFirstPosition() : nullptr;
    if (first) trees.push_back(dynamic_cast<CSyncTreeDoc*>(folder->GetValueAt(first).GetPtr()));
  }
  return trees;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s STAGE-FOLDER LEFT-FOLDER RIGHT-FOLDER\n", argv[0]);
    return 2;
  }
  CThreadGlobals::Instance().SetBaseFolder(argv[1]);
  const ScopedReportingContext context;
  qv::test::SmallProfile lookups;
  CThreadGlobals::Instance().CreateGlobalObject(CTraceMessages::ClassKey());
  SetGlobalObject(C_CAllProfileWnds, DaValue(CreateObjectByClassKey(CAllProfileWnds::ClassKey())));
  qv::PageWindowSession pages(qv::ApplicationSkinFolders);
  qv::InstallPageWindowHost(&pages);
  const qv::PageErrorBox boxes;

  const CSPtr host = CreateObjectByClassKey(CSlnWChildMap::ClassKey());
  CTTPtr<CSlnDoProfileSync> runner(CreateObjectByClassKey(CSlnDoProfileSync::ClassKey()));
  static_cast<CSlnBase*>(host.Get())
      ->ActivateChildSolution(DaValue(C_CSlnDoProfileSync), CSPtr(runner.Peek()));
  lookups.UseRunner(runner.Peek());
  const CTTPtr<CSlnDoAssocSync> job = runner->GetActiveAssociationByDefault();
  const std::vector<CSyncTreeDoc*> trees = job.Peek() ? TreesOf(*job.Peek()) : std::vector<CSyncTreeDoc*>();
  // Each folder takes its path as the profile page gives it one.
  const auto setFolder = [&](CSyncTreeDoc* tree, const char* path) {
    const DaValue answer =
        InvokeGet3(runner.Peek(), M_SafeChangeTreePathAndUpdateProfile, PR_PathStr,
                   DaValue(NewStringObject(path)), PR_SyncTree, DaValue(CSPtr(tree)));
    return !HasPendingError() && !(answer.IsInteger() && answer.GetInt() == 0);
  };
  if (trees.size() != 2 || !setFolder(trees[0], argv[2]) || !setFolder(trees[1], argv[3]) ||
      !job->SetAssocName("Photos")) {
    std::fprintf(stderr, "the job could not be made\n");
    return 3;
  }
  // The first run copies every file: no question about it.
  CAssociationSettings* settings = job->Settings();
  for (CCVRTOptionNode* rule :
       {settings->warning_man_important_file.Peek(), settings->warning_man_deletion_file.Peek(),
        settings->warning_man_difference_file.Peek(), settings->warning_man_other.Peek()})
    rule->SetValue("2");
  // The windows open once the run has ended.
  const CTTPtr<CCallbackProbe> ended = MakeProbe([&](DaValueList&, DaValueList&) {
    std::printf("synchronised\n");
    std::fflush(stdout);
    auto* windows = dynamic_cast<CAllProfileWnds*>(LookupGlobalObject(C_CAllProfileWnds).GetPtr());
    if (!windows || !windows->ShowProfile()) CMessageLoop::Instance().Queue().PostQuit(4);
  });
  AddEventHandler(job.Peek(), M_OnAssocStoped, ended.Peek());
  if (!job->GetUserCommandStatus(COMMAND_SYNCHRONIZE)) {
    std::fprintf(stderr, "the job cannot be synchronised\n");
    return 3;
  }
  runner->SetAssocUserCommand(*job.Peek(), COMMAND_SYNCHRONIZE);
  // The pages hand their accelerator keys to the loop, as in the application.
  const int code = CMessageLoop::Instance().Run(FindAcceleratorItem);
  qv::InstallPageWindowHost(nullptr);
  return code;
}
