/*
 * Checks the application object's message loop and shutdown, and the handlers for memory shortage
 * and uncaught exceptions. The loop tests queue messages beforehand and let Run meet them; what
 * happens is written to one journal, whose order is compared. The tests share the process-wide
 * queue, global objects and start-up contexts, so the fixture empties the queue before each of its
 * tests and resets the rest after it. The crash test does its work in a forked child, since it
 * ends in an abort.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/MainApp.h"
#include "app/ProcessHandlers.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/StdCtx.h"
#include "framework/threads/MessageLoop.h"
#include "messages/CrashHandler.h"
#include "tests/support/Files.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScratchFolder.h"
#include "ui/menus/MenuItemCharacteristics.h"
#include "ui/menus/MenuItemDescrBase.h"

namespace {

std::vector<std::string> g_journal;

// Menu items of every state the accelerator keys meet.
template <int kEnabled, int kVisible, bool kHasCommand>
class CTestMenuItem : public CMenuItemDescrBase {
 public:
  void PostConstruct() override {
    CMenuItemDescrBase::PostConstruct();
    if (kHasCommand) m_UserCommandID = CID("COMMAND_TEST");
  }
  int IsEnabled() override { return kEnabled; }
  int IsVisible() override { return kVisible; }
  void ExecuteImpl() override {
    // The entry shows both states: 11 stands for enabled and visible.
    g_journal.push_back("executed " + std::to_string(kEnabled) + std::to_string(kVisible));
  }
};

// Each item needs a class name of its own, because the key table refers to items by class key,
// such as C_CTestItemAllowed. The declared parent is CMenuItemDescrBase and not the template in
// between, which has no class declaration.
#define QV_TEST_MENU_ITEM(Name, enabled, visible, command)       \
  class Name : public CTestMenuItem<enabled, visible, command> { \
    QV_DECLARE_CLASS(Name, CMenuItemDescrBase)                   \
  };                                                             \
  QV_REGISTER_CLASS(Name)

QV_TEST_MENU_ITEM(CTestItemAllowed, 1, 1, true)
QV_TEST_MENU_ITEM(CTestItemDisabled, 0, 1, true)
QV_TEST_MENU_ITEM(CTestItemHidden, 1, 0, true)
QV_TEST_MENU_ITEM(CTestItemWithoutCommand, 1, 1, false)

// Notes the calls of the shutdown.
class CShutdownWitness : public CStdFunc {
  QV_DECLARE_CLASS(CShutdownWitness, CStdFunc)
 public:
  void MOnBeforeDestruct(DaValueList&, DaValueList&) { g_journal.push_back("exit notified"); }
  void MStopSolvingProcess(DaValueList&, DaValueList&) { g_journal.push_back("solution stopped"); }
};

}  // namespace

QV_REGISTER_METHOD(CShutdownWitness, OnBeforeDestruct)
QV_REGISTER_METHOD(CShutdownWitness, StopSolvingProcess)

namespace {

const CID kCharacteristics = CMenuItemCharacteristics::ClassKey();
const CID kExitNotificator("C_CExitNotificator");
const CID kSolutionRoot("C_CSlnRoot");

// ExitInstance ends the start-up contexts; the next test gets them back.
class MainAppTest : public testing::Test {
 protected:
  void SetUp() override {
    g_journal.clear();
    // A message an earlier test left in the queue would be dispatched among
    // this test's keys.
    while (CMessageLoop::Instance().Queue().TryGet()) {
    }
  }
  void TearDown() override {
    // The message handler and the added key rows would otherwise stay for the next test.
    CMessageLoop::Instance().SetMessageHandler(nullptr);
    SetGlobalObject(kCharacteristics, DaValue());
    CThreadGlobals::Instance().CreateStartupContexts();
  }
  CMainApp& app = CMainApp::Instance();
};

TEST_F(MainAppTest, AcceleratorKeysRunTheirItemWhenItIsAllowedAndAreSwallowedEither) {
  auto* table = dynamic_cast<CMenuItemCharacteristics*>(
      GetGlobalObject(kCharacteristics, kCharacteristics).GetPtr());
  ASSERT_NE(table, nullptr);
  // Shift+Ctrl: words no item class of the table has.
  constexpr uint64_t kShiftCtrl = qv::kKeyShift | qv::kKeyCtrl;
  table->AddRow(CID("C_CTestItemAllowed"), 'A' | kShiftCtrl);
  table->AddRow(CID("C_CTestItemDisabled"), 'D' | kShiftCtrl);
  table->AddRow(CID("C_CTestItemHidden"), 'H' | kShiftCtrl);
  table->AddRow(CID("C_CTestItemWithoutCommand"), 'N' | kShiftCtrl);
  CMessageLoop::Instance().SetMessageHandler([](const qv::Message& message) {
    g_journal.push_back("dispatched " + std::string(1, static_cast<char>(message.wParam)));
  });

  // Each key is looked up, also those queued behind a dispatched one.
  qv::MessageQueue& queue = CMessageLoop::Instance().Queue();
  // D, H and N belong to items that are disabled, hidden or without a command: they are neither
  // run nor dispatched. Z has no row and is dispatched, and A runs its item. The second A, with
  // Shift only, is dispatched like a plain key.
  for (const char key : {'D', 'H', 'N', 'Z', 'A'})
    queue.Post(qv::kKeyDownMessage, static_cast<uint64_t>(key), kShiftCtrl);
  queue.Post(qv::kKeyDownMessage, 'A', qv::kKeyShift);  // Ctrl not down: no accelerator
  // The quit comes behind the keys, so Run handles all of them first and then returns its code, 4.
  queue.PostQuit(4);
  EXPECT_EQ(app.Run(), 4);
  EXPECT_EQ(g_journal, (std::vector<std::string>{"dispatched Z", "executed 11", "dispatched A"}));
}

TEST_F(MainAppTest, WithoutTheMenuItemCharacteristicsTheLoopEndsAtOnce) {
  GetGlobalObject(kCharacteristics, kCharacteristics);
  DropGlobalObject(kCharacteristics);
  CMessageLoop::Instance().SetMessageHandler(
      [](const qv::Message&) { g_journal.push_back("dispatched"); });
  CMessageLoop::Instance().Queue().Post(0x0401);
  // No quit is queued, so Run has to come back by itself, with the message still in the queue.
  app.Run();
  EXPECT_TRUE(g_journal.empty());
  EXPECT_TRUE(CMessageLoop::Instance().Queue().TryGet());  // left for nobody
}

TEST_F(MainAppTest, TheShutdownTellsTheExitSubscribersFirstAndIsHarmlessTwice) {
  // One witness plays both parts: the subscriber of the exit notificator and, under the solution
  // root's key, the solution that is told to stop. The shared journal then shows which came first.
  CSPtr witness(new CShutdownWitness());
  CThreadGlobals::Instance().CreateGlobalObject(kExitNotificator);
  AddEventHandler(LookupGlobalObject(kExitNotificator).GetPtr(), M_OnBeforeDestruct, witness.Get());
  SetGlobalObject(kSolutionRoot, DaValue(witness));

  const int code = app.ExitInstance();
  EXPECT_EQ(g_journal, (std::vector<std::string>{"exit notified", "solution stopped"}));
  EXPECT_FALSE(LookupGlobalObject(kExitNotificator).IsNotNull());
  EXPECT_FALSE(LookupGlobalObject(kSolutionRoot).IsNotNull());
  EXPECT_EQ(CStdCtx::Current(), nullptr);
  // The second call finds the objects gone: it returns the same code and adds nothing to the
  // journal.
  EXPECT_EQ(app.ExitInstance(), code);
  EXPECT_EQ(g_journal.size(), 2u);
}

TEST(ProcessHandlers, RunningOutOfMemoryFreesTheReserveTellsOnceAndEndsWithMinus1) {
  RecordingErrorBox box;
  // Both calls throw, but only the first may show the box; the count below would be 2 otherwise.
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_THROW(OutOfMemoryHandler(), std::bad_alloc);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text, kOutOfMemoryText);
  EXPECT_TRUE(box.shown[0].systemModal);
  EXPECT_EQ(box.shown[0].icon, qv::BoxIcon::Error);
  EXPECT_FALSE(CThreadGlobals::Instance().FreeMemoryReserve());  // already freed
  std::optional<qv::Message> quit = CMessageLoop::Instance().Queue().TryGet();
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->id, qv::kQuitMessage);
  // wParam is unsigned, so the code -1 shows only after the signed cast.
  EXPECT_EQ(static_cast<int64_t>(quit->wParam), -1);
}

TEST(ProcessHandlers, AnUncaughtExceptionLeavesOneCrashReportNamingIt) {
  qv::test::ScratchFolder scratch;
  std::filesystem::create_directories(scratch / "_QUELVAR");
  const pid_t child = fork();
  if (child == 0) {
    EnableCrashReports(scratch / "_QUELVAR");
    InstallProcessHandlers();
    // Out of the reach of the test framework's own catch.
    std::thread([] { throw std::runtime_error("nobody caught me"); }).join();
    // Reached only if the exception did not end the process; the check for SIGABRT then fails.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(scratch / "_QUELVAR"))
    reports.push_back(entry.path().string());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(qv::test::ReadFile(reports[0]).find("terminate: nobody caught me"), std::string::npos);
}

}  // namespace
