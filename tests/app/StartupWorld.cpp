/*
 * Builds and takes down the world in which the start-up tests run. The constructor puts fresh
 * objects in place of the process-wide ones through scoped guards, then links profile, runner,
 * root and windows to each other. Tests add jobs, send command lines and move the clock by hand;
 * the jobs only note the commands they get in one shared list. The other methods turn what came of
 * it, such as collected jobs, trace texts or a queued quit, into plain values to compare. The
 * destructor empties the message queue and puts the earlier state back.
 */
#include "tests/app/StartupWorld.h"

#include <algorithm>

#include "app/DesktopBuses.h"
#include "app/MainApp.h"
#include "app/ProfileServices.h"
#include "app/TrayIcon.h"
#include "engine/job/JobKeys.h"
#include "engine/solution/FixedNodes.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "ui/profile/ProfileHandle.h"

using qv::test::CTestJob;
using qv::test::CTestRoot;
using qv::test::CTestRunner;

QV_REGISTER_CLASS(CTestJob)
QV_REGISTER_CLASS(CTestRunner)
QV_REGISTER_CLASS(CTestRoot)
QV_REGISTER_METHOD(CTestRoot, SolutionTreeLookup)

namespace qv::test {
namespace {

// Reads TestNow at each call, so the scheduler sees a moved clock at once.
uint64_t TestClock() { return TestNow(); }

}  // namespace

// One list serves all jobs and outlives a test, which is why the constructor of StartupWorld
// clears it.
std::vector<std::string>& JobCommands() {
  static std::vector<std::string> commands;
  return commands;
}

uint64_t& TestNow() {
  static uint64_t now = 0;
  return now;
}

// Only notes the command, so a job "Photos" told to stop adds "Photos:stop" while its status stays
// as it was. A test that needs the effect sets m_nTestStatus and calls EndRun itself.
CSlnDoAssocSync::CommandOutcome CTestJob::TakeUserCommand(const CID& command, const DaValue&) {
  const char* name = command == COMMAND_AUTO_SYNCHRONIZE ? "auto"
                     : command == COMMAND_ANALYZE        ? "analyse"
                     : command == COMMAND_STOP           ? "stop"
                                                         : "other";
  JobCommands().push_back(GetAssocName() + ":" + name);
  return CommandOutcome();
}

// Fires the event alone; m_nTestStatus keeps its value unless the test changes it.
void CTestJob::EndRun() {
  DaValueList event{M_OnAssocStoped};
  FireEvent(event);
}

// Answers two keys only; for any other key out stays untouched.
void CTestRoot::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  const CID key = in.LookupByKey(PR_Def).GetKey();
  if (key == C_CSlnDoWhatTheyWant) out.SetDef(DaValue::Strong(this));
  if (key == C_CSlnDoProfileSync) out.SetDef(DaValue(m_spRunner));
}

StartupWorld::StartupWorld() {
  JobCommands().clear();
  TestNow() = 1'000'000'000;
  // The main application is one object for the whole process, so its command line is kept here and
  // put back by the destructor.
  m_SavedStart = CMainApp::Instance().m_StartCommandLine;
  CMainApp::Instance().m_StartCommandLine = CStartCommandLine();
  // No desktop bus of the machine is reached.
  m_Home.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_Home / "no-bus"));
  m_Home.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (m_Home / "no-bus"));
  m_Settings = MakeNewObject<CAppSettings>();
  m_AppSettings = std::make_unique<ScopedAppSettings>(m_Settings.Peek());

  // Each guard stays in m_Globals for as long as the object is to be the global one.
  const auto global = [this](const CID& key, const CSPtr& object) {
    m_Globals.push_back(std::make_unique<ScopedGlobalObject>(key, object.Get()));
  };
  CTTPtr<CScheduler> scheduler = MakeNewObject<CScheduler>();
  // The test clock is set before the scheduler becomes global, so nothing that finds it there
  // meets another clock.
  scheduler->SetClock(TestClock);
  global(CScheduler::ClassKey(), CSPtr(scheduler.Peek()));
  global(CBackgroundOperation::ClassKey(),
         CreateObjectByClassKey(CBackgroundOperation::ClassKey()));
  global(CTraceMessages::ClassKey(), CreateObjectByClassKey(CTraceMessages::ClassKey()));
  global(CCollectionAssociation::ClassKey(),
         CreateObjectByClassKey(CCollectionAssociation::ClassKey()));
  global(CDesktopBuses::ClassKey(), CreateObjectByClassKey(CDesktopBuses::ClassKey()));
  global(CTrayIcon::ClassKey(), CreateObjectByClassKey(CTrayIcon::ClassKey()));

  m_Profile = MakeNewObject<CSyncProfileDoc>();
  m_Runner = MakeNewObject<CTestRunner>();
  m_Runner->SetProfileDoc(m_Profile.Peek());
  m_Root = MakeNewObject<CTestRoot>();
  // The root hands this runner out in its lookup, so it has to be set before a test asks for the
  // profile runner.
  m_Root->m_spRunner = CSPtr(m_Runner.Peek());
  global(CSlnRoot::ClassKey(), CSPtr(m_Root.Peek()));

  m_Windows = MakeNewObject<CAllProfileWnds>();
  global(CAllProfileWnds::ClassKey(), CSPtr(m_Windows.Peek()));
  InvokeDef(m_Windows.Peek(), M_AddProfile, DaValue(CSPtr(m_Runner.Peek())));
  m_Window = MakeNewObject<CAppMWnd>();
  m_Window->m_spProfileWnds = CSPtr(m_Windows.Peek());
  global(CAppMWnd::ClassKey(), CSPtr(m_Window.Peek()));
}

StartupWorld::~StartupWorld() {
  // Messages left in the queue would otherwise reach the next test.
  while (CMessageLoop::Instance().Queue().TryGet()) {
  }
  m_Profile->RemoveAll();
  // Entries of one key set twice are put back newest first.
  while (!m_Globals.empty()) m_Globals.pop_back();
  // The windows go before the globals they follow.
  m_Windows->ForgetAllWindows();
  CMainApp::Instance().m_StartCommandLine = m_SavedStart;
}

// The returned pointer is a plain one: the profile's list keeps the job, so it must not be used
// after the job is taken out of the profile.
CTestJob* StartupWorld::AddJob(const std::string& name, int32_t status, bool startup,
                               bool beforeLogOut) {
  CTTPtr<CTestJob> job = MakeNewObject<CTestJob>();
  job->m_sGivenName = NewStringObject(name);
  job->m_nTestStatus = status;
  // A job at work has a session open, which its stop closes later.
  if (status >= 3) job->m_CurSessionID = CID("test session");
  job->m_Settings->after_log_on_scheduler->SetIntValue(startup ? 1 : 0);
  job->m_Settings->before_log_out_scheduler->SetIntValue(beforeLogOut ? 1 : 0);
  m_Profile->AddTail(DaValue(CSPtr(job.Peek())));
  return job.Peek();
}

void StartupWorld::SetProfileStatus(int32_t status) { m_Runner->m_nTestStatus = status; }

void StartupWorld::CommandLine(const std::string& line, bool own) {
  m_Window->CommandLineMessage(line, own);
}

// Lays a second guard for the same key over the first, which stays in m_Globals below it. Jobs
// collected earlier are no longer seen by Collection.
void StartupWorld::ResetCollection() {
  m_Globals.push_back(std::make_unique<ScopedGlobalObject>(
      CCollectionAssociation::ClassKey(),
      CreateObjectByClassKey(CCollectionAssociation::ClassKey()).Get()));
}

CCollectionAssociation& StartupWorld::Collection() {
  return *FindGlobalObject<CCollectionAssociation>();
}

CollectionFinish StartupWorld::Finish() { return ObtainJobCollection()->Finish(); }

std::vector<std::string> StartupWorld::Collected() {
  std::vector<std::string> collected;
  ForEachEntry(Collection().m_spAssocActions, [&](const DaValue& action, const DaValue& job) {
    collected.push_back(static_cast<CSlnDoAssocSync*>(job.GetPtr())->GetAssocName() + ":" +
                        std::to_string(action.GetInt()));
  });
  // The set keeps no order of its own.
  std::sort(collected.begin(), collected.end());
  // The order is that of the texts, not of the numbers: "A:10" comes before "A:2".
  return collected;
}

// The text is declared inside the walk, so a message without one adds an empty string rather than
// repeating the one before.
std::vector<std::string> StartupWorld::TraceTexts() {
  std::vector<std::string> texts;
  CTTPtr<CTraceMessages> trace(FindTraceMessages());
  ForEachElement<CTraceMessage>(trace, [&](CTraceMessage* entry) {
    std::string text;
    GetStringObjectText(DaValue(entry->m_TextPtr), text);
    texts.push_back(text);
  });
  return texts;
}

// Empties the whole queue, so messages of other kinds are lost and a second call finds nothing.
// With several quit messages the last code counts.
std::optional<int> StartupWorld::TakeQuit() {
  std::optional<int> code;
  while (std::optional<qv::Message> message = CMessageLoop::Instance().Queue().TryGet())
    if (message->id == qv::kQuitMessage) code = static_cast<int>(message->wParam);
  return code;
}

// Moves the clock first and then calls the scheduler's handler directly, so due work runs within
// this call and no real time has to pass.
void StartupWorld::Advance(uint64_t units) {
  TestNow() += units;
  DaValueList in{M_OnWin32ObjectSignaled}, out;
  FindGlobalObject<CScheduler>()->MOnWin32ObjectSignaled(in, out);
}

// All four conditions are needed: a window of the right type, with a frame, showing this world's
// runner, and reported open by the profile services. Without a current window the cast gives null
// and the answer is false.
bool StartupWorld::ProfileWindowShown() {
  const auto* window = dynamic_cast<CProfileHandle*>(GetCurrentProfileWnd().Get());
  return window && window->Frame() && window->Runner() == m_Runner.Peek() &&
         ProfileServices().IsProfileWindowOpen();
}

}  // namespace qv::test
