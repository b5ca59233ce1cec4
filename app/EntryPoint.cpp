// The library's entry point, called by the launcher with its command line:
// the checks, the single-instance rule, and the start of the application
// with its own command line and the message loop.
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/AppMainWindow.h"
#include "app/DisplayServices.h"
#include "app/MainApp.h"
#include "app/Splash.h"
#include "app/StartCommandLine.h"
#include "app/StartupChecks.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/CollectionObject.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/StdCtx.h"
#include "framework/errors/StdError.h"
#include "framework/threads/MessageLoop.h"
#include "platform/Process.h"
#include "platform/SecureLibraries.h"
#include "platform/TerminationSignals.h"
#include "platform/XmlServicesProbe.h"
#include "settings/localisation/LocMaster.h"

namespace {

constexpr CID C_CAdminSettings("C_CAdminSettings");
constexpr CID C_CSlnRoot("C_CSlnRoot");
constexpr int kFailed = -1;
constexpr int32_t kLowestBrowser = 10;

void ShowStartupFailure(const std::string& text) {
  qv::ErrorBoxRequest box;
  box.caption = CThreadGlobals::Instance().ProductTitle();
  if (box.caption.empty()) box.caption = kApplicationName;
  box.text = text;
  qv::ShowErrorBox(box);
}

// A line has no escape for a quote: a word holding one would turn into
// other words, so it is refused.
const char* WordWithQuote(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strchr(argv[i], '"')) return argv[i];
  return nullptr;
}

void TryToStartSolution() {
  qv::InitializeSecureLibraries();
  // Made for its reading of the administrator's store.
  GetGlobalObject(C_CAdminSettings, C_CAdminSettings);
  CFunc* root = GetGlobalObject(C_CSlnRoot, C_CSlnRoot).GetPtr();
  if (IsAliveObject(root)) InvokeNoParams(root, M_StartSolvingProcess);
}

// The start's own error, shown once as the error's own box.
bool ShowPendingStartError() {
  if (!HasPendingError()) return false;
  CStdCtx* context = CStdCtx::Current();
  if (CStdError* error = context ? context->Error() : nullptr) {
    const CSPtr shown(error);
    context->ReleaseError();
    InvokeNoParams(shown.Get(), M_ShowErrorBoxForThisError);
  }
  return true;
}

bool ShouldRunLoop() {
  if (!IsAliveObject(GetGlobalObject(C_CSlnRoot, C_CSlnRoot).GetPtr())) return false;
  CFunc* windows = LookupGlobalObject(CAllProfileWnds::ClassKey()).GetPtr();
  if (!IsAliveObject(windows)) return true;
  const DaValue count = InvokeGet(windows, M_GetKeyCount);
  if (HasPendingError()) {
    if (CStdCtx* context = CStdCtx::Current()) context->ReleaseError();
    return true;
  }
  return count.IsInteger() && count.GetInt() != 0;
}

int End(int result) {
  CMainApp::Instance().ExitInstance();
  ReleaseGlobalObjects();
  qv::ShutdownSshLibrary();
  return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllExeStarter(int argc, char** argv) {
  InstallDisplayErrorBox();
  if (const char* word = WordWithQuote(argc, argv)) {
    ShowStartupFailure(std::string("A word of the command line holds a double quote, which a "
                                   "command line cannot carry: ") +
                       word);
    return kFailed;
  }
  // Blocked before any other thread starts, so that no thread dies of them.
  std::unique_ptr<qv::TerminationSignals> signals;
  try {
    signals = std::make_unique<qv::TerminationSignals>();
  } catch (const std::system_error&) {
  }
  const std::string line = JoinCommandLineWords(std::vector<std::string>(argv + 1, argv + argc));
  CMainApp& app = CMainApp::Instance();
  if (!app.InitInstance()) {
    ShowStartupFailure("Fatal error at initialization of the application's folders.");
    return End(kFailed);
  }

  // The start shows its errors itself.
  if (CStdCtx* context = CStdCtx::Current()) context->LSet(m_bAutoReport, 0);
  CStartCommandLine parsed;
  parsed.Parse(line.c_str());
  const std::string title = CThreadGlobals::Instance().ProductTitle();
  if (qv::GetOSLevel() == 0) {
    ShowStartupFailure("Error when obtaining OS");
    return End(kFailed);
  }
  if (qv::GetBrowserVersion().major < kLowestBrowser) {
    ShowStartupFailure("Internet Explorer 10 or above is required to run " + title);
    return End(kFailed);
  }
  if (parsed.m_bCheckOnly) return 0;
  if (!qv::ProbeXmlServices()) {
    ShowStartupFailure(
        "Fatal error at initialization msxml.dll. Please make sure that library exists in the "
        "system and is registered. For more details see: " +
        CThreadGlobals::Instance().MakeSiteURL("/faq.html?a=1", true));
    return End(kFailed);
  }

  CSingleInstance& instance = app.SingleInstance();
  instance.LockSharedMemory();
  if (!instance.CreateInstanceObjects()) {
    // The running instance takes the line, or this process takes its place.
    const CSingleInstance::Handover handover = instance.HandOver(line);
    if (handover == CSingleInstance::Handover::kTaken) return End(0);
    // A line the running instance never gets must not end as a success.
    if (handover != CSingleInstance::Handover::kFirst) {
      ShowStartupFailure("The running " + CThreadGlobals::Instance().ProductTitle() +
                         " could not be given the command line: " + line);
      return End(kFailed);
    }
  }
  CAppMWnd* mainWindow = app.MainWindow();
  if (mainWindow) {
    mainWindow->InitializeServices();
    mainWindow->WatchTerminationSignals(std::move(signals));
  }
  instance.PublishWindow();
  CStartCommandLine::CopyScalars(app.m_StartCommandLine, parsed);

  std::string failure;
  bool failed = false;
  if (CTTPtr<CLocMaster> master = ObtainLocMaster();
      !master.Peek() || !master.Peek()->HasFallbackLanguage()) {
    failure = "Fatal error when reading en.xlf file from \"Languages\" folder.";
    // Which file and why, for the one who has to mend it.
    if (master.Peek() && !master.Peek()->FallbackFailure().empty())
      failure += "\n" + master.Peek()->FallbackFailure();
    failed = true;
  } else {
    if (!parsed.m_bMinimized) OpenSplashWindow();
    TryToStartSolution();
    failed = ShowPendingStartError();
  }
  const bool runLoop = !failed && ShouldRunLoop();
  if (!failed && instance.HasBlock()) {
    instance.SendCommandLineToInstance(line, 0, 1);
    instance.CarryOutInheritedLines();
  }
  instance.UnlockSharedMemory();
  if (failed) {
    if (!failure.empty()) ShowStartupFailure(failure);
    return End(kFailed);
  }
  return End(runLoop ? app.Run() : 0);
}
