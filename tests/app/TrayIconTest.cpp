// The tray icon on a private session bus, with a recording watcher and
// notification server: its picture and tooltip per profile status, the
// animation on an injected clock, the pause picture, the bubbles, the menu
// the tray reads over a profile of one real job, and the clicks, bubble
// clicks and menu commands that come back to the main window.
#include <gtest/gtest.h>

#include <future>

#include "StartupWorld.h"
#include "SystemEventsTestSupport.h"
#include "app/DesktopBuses.h"
#include "app/MainWindowMessages.h"
#include "app/ProfileServices.h"
#include "app/TrayIcon.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/FuncWEvents.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/Scheduler.h"
#include "settings/model/AppSettings.h"
#include "tests/support/BusPeer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/ServerProcess.h"

namespace qv::test {
namespace {

// Clock values count steps of 100 nanoseconds, so 2'500'000 of them make 0.25 s, the length of one
// animation frame.
constexpr uint64_t kQuarterSecond = 2'500'000;

// The profile runner, the pause switch and the profile window as the test sets them.
class FakeProfile final : public IProfileServices {
 public:
  // Puts itself in place of the current services and remembers those; the destructor puts them
  // back. Such objects therefore have to be destroyed in the reverse order of their making.
  FakeProfile() : previous_(SetProfileServices(this)) {}
  ~FakeProfile() override { SetProfileServices(previous_); }

  CFunc* SolutionRoot() override { return root.Peek(); }
  CFunc* ProfileNode() override { return profile.Peek(); }
  bool IsProfilePaused() override { return paused; }
  int32_t ProfileGeneralStatus() override { return status; }
  bool IsProfileWindowOpen() override { return windowOpen; }
  void ShowProfile() override { ++shown; }

  // The event carries only its key, so the value has to be stored before it fires for a listener
  // that asks back. Setting the same value again fires again, which the error bubble test relies
  // on.
  void SetStatus(int32_t value) {
    status = value;
    profile->FireEventByKey(M_OnStatusAttributeChanged);
  }
  // The pause event comes from the root object, the status event from the profile node: a listener
  // has to be attached to both.
  void SetPaused(bool value) {
    paused = value;
    root->FireEventByKey(M_OnPauseStatusChanged);
  }

  CTTPtr<CFuncWEvents> root{CreateObjectByClassKey(CFuncWEvents::ClassKey())};
  CTTPtr<CFuncWEvents> profile{CreateObjectByClassKey(CFuncWEvents::ClassKey())};
  int32_t status = 0;
  bool paused = false;
  // Changing this fires no event; it only counts when somebody asks, for instance at the end of a
  // synchronization.
  bool windowOpen = false;
  int shown = 0;

 private:
  IProfileServices* previous_;
};

class TrayIconTest : public ::testing::Test {
 protected:
  // Runs after all members are built, so the tray already exists when the clock and the setting
  // change. The success bubble is switched on here; the failure bubble is left at its default,
  // which the error test finds switched on.
  TrayIconTest() {
    // An hour ahead: the scheduler's timer, set to the injected times, stays
    // quiet while the test serves the loop.
    g_fakeNow = CScheduler::SystemFileTime() + 36'000'000'000;
    scheduler->SetClock(FakeNow);
    settings->ShowBalloonWhenSuccess->SetIntValue(1);
  }
  // Skipping or failing here keeps the test body from running. The notification server is served
  // for every test, but the watcher is not: ShowAndWatch() adds it, so that a test can also begin
  // without one.
  void SetUp() override {
    if (!bus.IsRunning()) GTEST_SKIP() << bus.SkipReason();
    ASSERT_TRUE(peer.IsConnected());
    ASSERT_TRUE(peer.ServeNotifications());
  }

  CTrayIcon& Tray() { return *tray.Peek(); }
  // The picture of the group's frame the tray shows now.
  const CTrayIconHandler::Icon& GroupIcon(int group, size_t frame = 0) {
    return Tray().Handler().Group(group).icons[frame];
  }
  std::string Title() const { return CThreadGlobals::Instance().ProductTitle(); }
  // Moves the clock, then calls the scheduler's handler directly, as if its timer had fired. What
  // is due by `now` runs before this returns, so a test can check the picture at once without real
  // waiting.
  void PassTo(uint64_t now) {
    g_fakeNow = now;
    InvokeNoParams(scheduler.Peek(), M_OnWin32ObjectSignaled);
  }
  // The watcher is served before the tray starts, so the item finds it straight away. False means
  // that the watcher, the tray or the registration did not come about.
  bool ShowAndWatch() {
    if (!peer.ServeWatcher() || !Tray().InitializeSystemTray()) return false;
    return PumpUntil([&] { return !peer.RegisteredItems().empty(); });
  }
  // The bubbles shown, once `expected` of them have come: on a loaded
  // machine a bubble's bus call may take longer than any fixed pause. The
  // short pause after still lets one too many show.
  std::vector<BusPeer::Notification> Notifications(size_t expected) {
    // The result is ignored on purpose: if too few bubbles come in time, the shorter list is
    // returned and the caller's check of its size fails.
    PumpUntil([&] { return peer.Notifications().size() >= expected; });
    // The condition never holds, so the loop is served for the full 100 ms.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    return peer.Notifications();
  }

  // The order of the members matters: they are built downwards and destroyed upwards. The bus
  // comes before the peer that connects to it, and the scheduler, settings, buses and profile are
  // installed before the tray is made and outlive it.
  ScratchHome home;
  ShippedTexts texts;
  ScopedErrorContext context;
  PrivateBus bus;
  BusPeer peer{bus.Address()};
  CTTPtr<CScheduler> scheduler{CreateObjectByClassKey(CScheduler::ClassKey())};
  ScopedGlobalObject installedScheduler{CScheduler::ClassKey(), scheduler.Peek()};
  CTTPtr<CAppSettings> settings{CreateObjectByClassKey(CAppSettings::ClassKey())};
  ScopedAppSettings installedSettings{settings.Peek()};
  CTTPtr<CDesktopBuses> buses{CreateObjectByClassKey(CDesktopBuses::ClassKey())};
  ScopedGlobalObject installedBuses{CDesktopBuses::ClassKey(), buses.Peek()};
  FakeProfile profile;
  MainWindowStandIn window;
  CTTPtr<CTrayIcon> tray{CreateObjectByClassKey(CTrayIcon::ClassKey())};
  ScopedGlobalObject installedTray{CTrayIcon::ClassKey(), tray.Peek()};
  // The profile the menu lists: one job of two scratch folders.
  FolderRun run;
  // The initializer reads `run`, so it has to stay declared below it. This root leads the menu to
  // the job's runner; the root in FakeProfile only fires events.
  CTTPtr<CTestRoot> solutionRoot{[this] {
    CTTPtr<CTestRoot> root(CreateObjectByClassKey(CTestRoot::ClassKey()));
    root->m_spRunner = CSPtr(run.runner.Peek());
    return root;
  }()};
  ScopedGlobalObject installedRoot{CSlnRoot::ClassKey(), solutionRoot.Peek()};
};

// A layout as lines: "id label", "(grey)" for a disabled entry, "---" for a
// separator, a sub-menu's entries indented below its label.
void AppendLayoutLines(const std::vector<BusPeer::MenuItem>& items, const std::string& indent,
                       std::vector<std::string>& lines) {
  for (const BusPeer::MenuItem& item : items) {
    if (item.type == "separator") {
      lines.push_back(indent + "---");
      continue;
    }
    // A sub-menu shows ">" in place of its id. An enabled entry 10005 "Photos" one level down
    // becomes "  10005 Photos".
    std::string line = indent + (item.submenu ? std::string(">") : std::to_string(item.id)) + " " +
                       item.label + (item.enabled ? "" : " (grey)");
    lines.push_back(line);
    // The label is added before its children, so the lines stand in the order in which the menu is
    // read from top to bottom.
    AppendLayoutLines(item.children, indent + "  ", lines);
  }
}
std::vector<std::string> LayoutLines(const std::vector<BusPeer::MenuItem>& items) {
  std::vector<std::string> lines;
  AppendLayoutLines(items, "", lines);
  return lines;
}

TEST_F(TrayIconTest, ThePicturesComeFromTheShippedFilesInTheirGroups) {
  // Pictures per group, by index: only groups 3 (8 frames) and 4 (19 frames) are animated. The
  // table needs an entry for each group, so it has to grow with kGroupCount.
  const size_t sizes[] = {1, 1, 1, 8, 19, 1, 1, 1};
  for (int group = 0; group < CTrayIconHandler::kGroupCount; ++group) {
    // This has to stop the test on a mismatch, because GroupIcon() indexes the pictures without
    // checking the range.
    ASSERT_EQ(Tray().Handler().Group(group).icons.size(), sizes[group]) << group;
    ASSERT_NE(GroupIcon(group), nullptr);
    EXPECT_EQ(GroupIcon(group)->width, 32);
  }
  EXPECT_NE(GroupIcon(4, 0)->pixels, GroupIcon(4, 1)->pixels);
}

TEST_F(TrayIconTest, TheItemRegistersWithTheWatcherAndShowsEachStatusWithItsHint) {
  ASSERT_TRUE(ShowAndWatch());
  ASSERT_TRUE(Tray().IsIconShown());
  const std::string service = Tray().Item()->ServiceName();
  EXPECT_EQ(peer.RegisteredItems(), std::vector<std::string>{service});

  // Status and group numbers do not run in step: 1 and 2 share group 1, 4 shows group 3, and 0 and
  // 8 both show group 0 with the bare title.
  struct Case {
    int32_t status;
    int group;
    std::string hint;
  } cases[] = {
      {0, 0, ""},
      {1, 1, "Automatic synchronization is on"},
      {2, 1, "Automatic synchronization is on"},
      {3, 2, "Automatic synchronization is off"},
      {4, 3, "Analyzing"},
      {5, 4, "Synchronizing"},
      {6, 5, "There are new messages"},
      {7, 6, "There are new error messages"},
      {8, 0, ""},
  };
  for (const Case& c : cases) {
    profile.SetStatus(c.status);
    EXPECT_EQ(Tray().Icon(), GroupIcon(c.group)) << c.status;
    // Inside the program the tooltip is one text, title and hint joined by a line break; on the
    // bus the two travel as separate fields, and without a hint the second is empty.
    EXPECT_EQ(Tray().ToolTip(), c.hint.empty() ? Title() : Title() + "\n" + c.hint) << c.status;
    auto onBus = peer.ItemToolTip(service);
    // The tray answers from this thread's loop, so the loop has to be served while waiting; merely
    // blocking would leave the question unanswered.
    const BusPeer::ToolTip tip = AwaitServed(onBus);
    EXPECT_EQ(tip.title, Title());
    EXPECT_EQ(tip.text, c.hint);
    auto icon = peer.ItemIcon(service);
    // For the animated statuses this is frame 0: the injected clock stands still here, so no later
    // frame can slip in between.
    EXPECT_EQ(AwaitServed(icon).pixels, GroupIcon(c.group)->pixels) << c.status;
  }
  const CTrayIconHandler::Icon shown = Tray().Icon();
  // 9 lies outside the table: the picture stays the one that status 8 left.
  profile.SetStatus(9);
  EXPECT_EQ(Tray().Icon(), shown);
}

TEST_F(TrayIconTest, AnalysingAndSynchronisingAreAnimatedEveryQuarterSecond) {
  ASSERT_TRUE(ShowAndWatch());
  profile.SetStatus(5);
  EXPECT_TRUE(Tray().Handler().IsAnimating());
  const uint64_t start = g_fakeNow;
  // Twenty steps over 19 pictures cover the wrap: step 18 shows frame 18, step 19 shows frame 0
  // and step 20 shows frame 1.
  for (size_t frame = 1; frame <= 20; ++frame) {
    PassTo(start + frame * kQuarterSecond);
    EXPECT_EQ(Tray().Icon(), GroupIcon(4, frame % 19)) << frame;
  }
  profile.SetStatus(3);
  EXPECT_FALSE(Tray().Handler().IsAnimating());
  // One more quarter second passes to show that no leftover animation step replaces the still
  // picture.
  PassTo(g_fakeNow + kQuarterSecond);
  EXPECT_EQ(Tray().Icon(), GroupIcon(2));
}

TEST_F(TrayIconTest, ThePausePictureShowsUntilTheNextAnimationFrame) {
  ASSERT_TRUE(ShowAndWatch());
  profile.SetStatus(4);
  profile.SetPaused(true);
  EXPECT_EQ(Tray().Icon(), GroupIcon(7));
  EXPECT_EQ(Tray().ToolTip(), Title() + "\nPaused");
  // Pausing covers the picture but does not stop the animation, which is why the next step below
  // shows frame 1 of the analysing group.
  EXPECT_TRUE(Tray().Handler().IsAnimating());
  PassTo(g_fakeNow + kQuarterSecond);
  EXPECT_EQ(Tray().Icon(), GroupIcon(3, 1));
  profile.SetPaused(false);
  // The end of the pause applies the status afresh, so the animation is back at frame 0 rather
  // than going on from frame 1.
  EXPECT_EQ(Tray().Icon(), GroupIcon(3, 0));
}

TEST_F(TrayIconTest, TheEndOfASynchronisationShowsABubbleOnlyWithoutAProfileWindow) {
  ASSERT_TRUE(ShowAndWatch());
  profile.SetStatus(5);
  profile.SetStatus(2);
  std::vector<BusPeer::Notification> shown = Notifications(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, Title());
  EXPECT_EQ(shown[0].body, "The synchronization has finished.");
  EXPECT_EQ(shown[0].timeout, 10000);
  // Actions are pairs of key and label. The key "default" stands for a click on the bubble itself,
  // so its label can stay empty.
  EXPECT_EQ(shown[0].actions, (std::vector<std::string>{"default", ""}));
  EXPECT_EQ(shown[0].icon, "dialog-information");

  // Three endings that must stay silent: a synchronization with the profile window open, an
  // analysis (4 to 1), and a synchronization with the success setting off.
  profile.windowOpen = true;
  profile.SetStatus(5);
  profile.SetStatus(2);
  profile.windowOpen = false;
  profile.SetStatus(4);
  profile.SetStatus(1);
  settings->ShowBalloonWhenSuccess->SetIntValue(0);
  profile.SetStatus(5);
  profile.SetStatus(0);
  // One bubble is there already, so only the short pause is waited; the count covers everything
  // since the test began.
  EXPECT_EQ(Notifications(1).size(), 1u);
}

TEST_F(TrayIconTest, ErrorMessagesShowABubbleAtEveryUpdateThatFindsThem) {
  ASSERT_TRUE(ShowAndWatch());
  profile.SetStatus(7);
  ASSERT_EQ(Notifications(1).size(), 1u);
  profile.SetStatus(7);
  std::vector<BusPeer::Notification> shown = Notifications(2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].body, "There are new error messages. Click here to see them.");
  EXPECT_EQ(shown[1].icon, "dialog-warning");
  // The second bubble names the first one's id, so the server replaces it instead of stacking
  // another.
  EXPECT_EQ(shown[1].replaces, shown[0].id);
  settings->ShowBalloonWhenFailed->SetIntValue(0);
  profile.SetStatus(7);
  EXPECT_EQ(Notifications(2).size(), 2u);
}

// gdbus plays the tray host and the notification server's signal.
TEST_F(TrayIconTest, AClickAndABubbleClickReachTheMainWindow) {
  if (!HasProgram("gdbus")) GTEST_SKIP() << "gdbus is not installed";
  ASSERT_TRUE(ShowAndWatch());
  const std::string service = Tray().Item()->ServiceName();
  // RunProgram() blocks until gdbus has its answer, and that answer comes from this thread's loop;
  // the call therefore runs on another thread while this one serves.
  auto activated = std::async(std::launch::async, [&] {
    return RunProgram({"gdbus", "call", "--session", "--dest", service, "--object-path",
                       "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate",
                       "10", "20"});
  });
  EXPECT_EQ(AwaitServed(activated), 0);
  ASSERT_TRUE(PumpUntil([&] { return !window.Of(kTrayIconMessage).empty(); }));
  EXPECT_EQ(window.Of(kTrayIconMessage).front().second, kTrayLeftButtonDown);
  EXPECT_EQ(profile.shown, 1);

  profile.SetStatus(5);
  profile.SetStatus(0);
  const std::vector<BusPeer::Notification> shown = Notifications(1);
  ASSERT_EQ(shown.size(), 1u);
  const auto emit = [&](uint32_t id) {
    // A signal waits for no reply, so this may run on the test's own thread. The id needs its
    // "uint32" prefix, since gdbus would read a bare number as a signed one.
    return RunProgram({"gdbus", "emit", "--session", "--object-path",
                       "/org/freedesktop/Notifications", "--signal",
                       "org.freedesktop.Notifications.ActionInvoked",
                       "uint32 " + std::to_string(id), "default"});
  };
  // A bubble that is not ours is no click of ours.
  ASSERT_EQ(emit(shown[0].id + 100), 0);
  ASSERT_EQ(emit(shown[0].id), 0);
  ASSERT_TRUE(PumpUntil([&] { return window.Of(kTrayIconMessage).size() >= 2; }));
  EXPECT_EQ(window.Of(kTrayIconMessage).size(), 2u);
  EXPECT_EQ(window.Of(kTrayIconMessage).back().second, kTrayBalloonUserClick);
  EXPECT_EQ(profile.shown, 2);
}

TEST_F(TrayIconTest, TheMenuOpensTheProfileWindowAndEndsTheApplication) {
  ASSERT_TRUE(ShowAndWatch());
  const std::string service = Tray().Item()->ServiceName();
  auto layout = peer.MenuLayout(service);
  const std::vector<BusPeer::MenuItem> items = AwaitServed(layout);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().id, 10000);
  EXPECT_EQ(items.front().label, "Open the profile window");
  EXPECT_EQ(items.back().id, 10008);
  EXPECT_EQ(items.back().label, "Exit");
  EXPECT_TRUE(items.back().enabled);

  auto open = peer.ClickMenuItem(service, 10000);
  AwaitServed(open);
  ASSERT_TRUE(PumpUntil([&] { return profile.shown == 1; }));
  // The command message carries the id of the chosen menu entry as its first value.
  EXPECT_EQ(window.Of(kCommandMessage).front().first, 10000u);

  // Serving stops at the quit message, which stays queued.
  auto exit = peer.ClickMenuItem(service, 10008);
  EXPECT_FALSE(PumpUntil([] { return false; }));
  // A plain wait, because the loop serves nothing more once it has met the quit message.
  exit.wait();
  EXPECT_EQ(CMessageLoop::Instance().DispatchMessages(), 0);
}

TEST_F(TrayIconTest, TheMenuIsLaidOutNestedWithoutAcceleratorTexts) {
  ASSERT_TRUE(ShowAndWatch());
  auto layout = peer.MenuLayout(Tray().Item()->ServiceName());
  // The access keys in dbusmenu's form; the job offers analysing and
  // synchronising, and the profile has no group.
  EXPECT_EQ(LayoutLines(AwaitServed(layout)),
            (std::vector<std::string>{"10000 Open the profile window", "---",
                                      "10001 Analyze all", "10002 Synchronize all",
                                      "10003 Stop all (grey)",
                                      "10004 Pause background work (grey)", "---",
                                      "> Synchronize a job", "  10005 Photos",
                                      "> Synchronize a g_roup (grey)", "---", "10006 _Options",
                                      "10007 _Help topics", "---", "10008 Exit"}));
}

TEST_F(TrayIconTest, AJobsEntrySynchronisesThatJob) {
  Put(run.L(), {{"a.txt", "alpha"}, {"notes", kFolderEntry}, {"notes/b.txt", "beta"}});
  run.IgnoreWarnings();
  ASSERT_TRUE(ShowAndWatch());
  const std::string service = Tray().Item()->ServiceName();
  auto layout = peer.MenuLayout(service);
  AwaitServed(layout);
  auto click = peer.ClickMenuItem(service, 10005);
  AwaitServed(click);
  // The click only starts the job; its answer says nothing about the end of the run, which has to
  // be awaited separately.
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

TEST_F(TrayIconTest, AJobAddedBeforeTheMenuShowsAgainIsListedAndOneRemovedRunsNothing) {
  ASSERT_TRUE(ShowAndWatch());
  const std::string service = Tray().Item()->ServiceName();
  CTTPtr<CSlnDoAssocSync> added = run.runner->CreateNewAssociation();
  ASSERT_TRUE(added.Peek());
  added->m_sGivenName = NewStringObject("Later");
  run.profile->AddTail(DaValue(CSPtr(added.Peek())));
  // Announcing that the menu is about to show is what brings the new job into the layout read
  // next.
  auto shown = peer.MenuAboutToShow(service);
  AwaitServed(shown);
  auto layout = peer.MenuLayout(service);
  const std::vector<std::string> lines = LayoutLines(AwaitServed(layout));
  // Seven lines come before the job list: the profile window, a separator, four commands and
  // another separator. Ids follow the place in the menu: 10006 was "_Options" with one job and is
  // "Later" with two.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.begin() + 10),
            (std::vector<std::string>{"> Synchronize a job", "  10005 Photos", "  10006 Later"}));

  // The job goes while the menu shows: its entry runs nothing.
  run.profile->RemoveAt(run.profile->FindAssocNodeByID(added->m_AssocID));
  // The test gives up its own hold as well, so that it does not keep the removed job alive.
  added.Release();
  // This file exists on the left only, so if the click ran the remaining job "Photos" instead, the
  // difference checked below would be gone.
  Put(run.L(), {{"a.txt", "alpha"}});
  auto click = peer.ClickMenuItem(service, 10006);
  AwaitServed(click);
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{"a.txt: only in " + run.L()});
}

TEST_F(TrayIconTest, WithoutAWatcherTheItemKeepsItsStateAndRegistersWhenOneComes) {
  // A missing watcher is no failure: the item counts as shown, follows the status, and registers
  // by itself once a watcher appears.
  ASSERT_TRUE(Tray().InitializeSystemTray());
  EXPECT_TRUE(Tray().IsIconShown());
  profile.SetStatus(3);
  EXPECT_EQ(Tray().ToolTip(), Title() + "\nAutomatic synchronization is off");
  EXPECT_FALSE(Tray().Item()->IsRegistered());
  ASSERT_TRUE(peer.ServeWatcher());
  ASSERT_TRUE(PumpUntil([&] { return Tray().Item()->IsRegistered(); }));
  EXPECT_EQ(peer.RegisteredItems(), std::vector<std::string>{Tray().Item()->ServiceName()});
}

TEST(TrayIconWithoutBus, TheIconIsNotShownAndKeepsNothing) {
  // Has to be set before the buses object is made. This test does without the fixture, which would
  // bring a private bus of its own.
  const ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  const ScratchHome home;
  const ScopedErrorContext context;
  CTTPtr<CAppSettings> settings(CreateObjectByClassKey(CAppSettings::ClassKey()));
  const ScopedAppSettings installedSettings(settings.Peek());
  CTTPtr<CDesktopBuses> buses(CreateObjectByClassKey(CDesktopBuses::ClassKey()));
  const ScopedGlobalObject installedBuses(CDesktopBuses::ClassKey(), buses.Peek());
  CTTPtr<CTrayIcon> tray(CreateObjectByClassKey(CTrayIcon::ClassKey()));
  // Starting without a bus still succeeds; only IsIconShown() tells that there is no icon, and
  // setting a picture then returns 0.
  EXPECT_TRUE(tray->InitializeSystemTray());
  EXPECT_FALSE(tray->IsIconShown());
  EXPECT_EQ(tray->SetTrayIcon(nullptr, NullCID, true), 0);
}

TEST(TrayIconWithoutSettings, InitialisingReportsAnInternalError) {
  // With no settings installed, starting the tray fails and leaves an error in the context, unlike
  // the missing bus above.
  const ScopedAppSettings noSettings(nullptr);
  const ScopedErrorContext context;
  CTTPtr<CTrayIcon> tray(CreateObjectByClassKey(CTrayIcon::ClassKey()));
  EXPECT_FALSE(tray->InitializeSystemTray());
  EXPECT_TRUE(context.HasError());
}

}  // namespace
}  // namespace qv::test
