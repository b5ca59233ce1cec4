// The main window's messages as the message table answers them: each in an
// error context of its own, the regional settings, queued command lines, a
// popup command without its menu and a bubble click without its target.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "app/MainWindowMessages.h"
#include "app/TrayIcon.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/services/ApplicationConstantDefinition.h"
#include "tests/app/StartupWorld.h"

namespace qv::test {
namespace {

// Notes the bubble clicks that reach it.
class CBubbleTarget : public CStdFunc {
  QV_DECLARE_CLASS(CBubbleTarget, CStdFunc)
 public:
  // Static, so the count can still be read after the target object is gone; the test that uses it
  // sets it back to 0 first.
  static inline int s_nClicks = 0;
  void MOnBubble(DaValueList&, DaValueList&) { ++s_nClicks; }
};

}  // namespace
}  // namespace qv::test

using qv::test::CBubbleTarget;
// Registered at global scope, outside the test namespaces; the using declaration above lets the
// macros take the class name unqualified.
QV_REGISTER_CLASS(CBubbleTarget)
QV_REGISTER_METHOD(CBubbleTarget, OnBubble)

namespace qv::test {
namespace {

class MainWindow : public StartupWorld {
 protected:
  // Calls the window procedure directly and returns its answer as it is, so a test can tell an
  // answer of 0 from std::nullopt, no answer at all.
  std::optional<int64_t> Send(uint32_t id, uint64_t wParam = 0, uint64_t lParam = 0) {
    return m_Window->WindowProc(id, wParam, lParam);
  }
};

TEST_F(MainWindow, TheRegionalSettingsAreReadAgainForTheSectionIntlExactly) {
  CTTPtr<CApplicationConstantDefinition> constants =
      MakeNewObject<CApplicationConstantDefinition>();
  // Declared after constants and so destroyed before it: the global entry ends while the pointer
  // still holds the object.
  const ScopedGlobalObject entry(CApplicationConstantDefinition::ClassKey(), constants.Peek());
  // The "#" separator shows whether the settings were read: it survives when the message is
  // ignored and is replaced when they are read again.
  const qv::DateConventions marker{2, "#", "#"};
  struct Case {
    // The near misses differ from "intl" in case, by one character more and by one less; nullptr
    // is a message that names no section.
    const char* section;
    bool readAgain;
  } cases[] = {{"intl", true}, {"Intl", false}, {"intl2", false}, {"int", false}, {nullptr, false}};
  for (const Case& c : cases) {
    // Set again for every case, because the "intl" case overwrites it and would make the later
    // ones look read again.
    constants->SetDateTimeStrings(marker);
    // The answer is 0 in every case, so only the separator tells whether the section matched.
    EXPECT_EQ(Send(qv::kSettingChangeMessage, 0, reinterpret_cast<uint64_t>(c.section)), 0)
        << (c.section ? c.section : "null");
    EXPECT_EQ(constants->Conventions().dateSeparator != "#", c.readAgain)
        << (c.section ? c.section : "null");
  }
}

TEST_F(MainWindow, TwoQueuedLinesRunInOrderOnlyTheFirstWithTheOwnFlagEachMessageInItsContext) {
  ScratchInstanceHome instanceHome;
  CSingleInstance& instance = CMainApp::Instance().SingleInstance();
  instance.LockSharedMemory();
  ASSERT_TRUE(instance.CreateInstanceObjects());
  instance.UnlockSharedMemory();
  // Not ready yet: the lines wait in the block without a message.
  ASSERT_EQ(instance.SendCommandLineToInstance("first", 0, 0), 1);
  ASSERT_EQ(instance.SendCommandLineToInstance("second", 0, 0), 1);
  std::vector<std::pair<std::string, bool>> lines;
  // The handler holds lines by reference, so it has to be taken off the instance before this test
  // returns.
  instance.SetCommandLineHandler([&](const std::string& line, bool own) {
    lines.emplace_back(line, own);
    AddErrorMessage("failed: " + line);
  });

  EXPECT_EQ(Send(CSingleInstance::kCommandLineMessage, 1), 0);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{{"first", true}, {"second", false}}));
  // Both lines' errors in the one box of the message; the next message starts clean.
  ASSERT_EQ(m_Boxes.shown.size(), 1u);
  EXPECT_FALSE(HasPendingError());
  // The queue is empty by now: the same message calls no handler, so there are still two lines and
  // one box.
  EXPECT_EQ(Send(CSingleInstance::kCommandLineMessage, 1), 0);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(m_Boxes.shown.size(), 1u);
  instance.SetCommandLineHandler(nullptr);
  instance.Close();
}

TEST_F(MainWindow, APopupCommandAfterItsMenuWentDoesNothing) {
  AddJob("A");
  for (const uint64_t command : {10000u, 10001u, 10999u})
    EXPECT_EQ(Send(qv::kCommandMessage, command), std::nullopt) << command;
  // An unanswered command must also leave no trace: no quit requested and no profile window
  // opened, although a job exists.
  EXPECT_EQ(TakeQuit(), std::nullopt);
  EXPECT_FALSE(ProfileWindowShown());
}

TEST_F(MainWindow, ABubbleClickReachesItsTargetOnlyWhileTheTargetLives) {
  CTrayIcon* tray = FindGlobalObject<CTrayIcon>();
  ASSERT_NE(tray, nullptr);
  CBubbleTarget::s_nClicks = 0;
  {
    // This pointer owns the target, and the tray is handed only the bare pointer from Peek(); the
    // end of the block lets the target go while the balloon's click can still arrive.
    CTTPtr<CBubbleTarget> target = MakeNewObject<CBubbleTarget>();
    tray->ShowBalloon(target.Peek(), CID("M_OnBubble"), "title", "text", CTrayIcon::kInfoBalloon);
    EXPECT_EQ(Send(qv::kTrayIconMessage, 0, qv::kTrayBalloonUserClick), 0);
    EXPECT_EQ(CBubbleTarget::s_nClicks, 1);
  }
  // The same click as before is still answered with 0, but the count stays at 1 and no error box
  // appears.
  EXPECT_EQ(Send(qv::kTrayIconMessage, 0, qv::kTrayBalloonUserClick), 0);
  EXPECT_EQ(CBubbleTarget::s_nClicks, 1);
  EXPECT_TRUE(m_Boxes.shown.empty());
}

TEST_F(MainWindow, ALeftClickOnTheTrayIconShowsTheProfileWindow) {
  AddJob("A");
  EXPECT_EQ(Send(qv::kTrayIconMessage, 0, qv::kTrayLeftButtonDown), 0);
  EXPECT_TRUE(ProfileWindowShown());
}

}  // namespace
}  // namespace qv::test
