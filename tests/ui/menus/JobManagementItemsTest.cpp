// The items that add, copy, remove and rename jobs, over a profile runner in
// a scratch home: after each pick the saved "default profile.xml" is loaded
// again and its jobs compared.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "engine/job/SlnDoAssocSync.h"
#include "framework/values/LocalizedText.h"
#include "settings/localisation/LocText.h"
#include "tests/support/ProfileTestSupport.h"
#include "tests/support/SmallProfile.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/WndHandle.h"
#include "ui/menus/JobManagementItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/profile/ProfileHandle.h"

namespace {

// The profile window: a frame to own questions, and the jobs it was asked
// to rename.
class CAskingProfileWindow : public CWndHandle {
  QV_DECLARE_CLASS(CAskingProfileWindow, CWndHandle)
 public:
  // Records the argument and answers nothing, so a test sees that a rename was requested and for
  // which job, while no name changes.
  void MAskNewAssocName(DaValueList& in, DaValueList&) { asked.push_back(in.LookupByKey(PR_Def)); }
  std::vector<DaValue> asked;
};

}  // namespace

// The registrations let the fixture create the window by its class key and let an item call the
// method by name, without knowing this class.
QV_REGISTER_CLASS(CAskingProfileWindow)
QV_REGISTER_METHOD(CAskingProfileWindow, AskNewAssocName)

namespace qv::test {
namespace {

// Every test starts from three saved jobs. SavedJobNames() replaces the runner by one that loads
// the file anew, so a job pointer taken before that call belongs to the old runner; look the job
// up again with Job() or JobAt() afterwards.
class JobManagementItemsTest : public ProfileTest {
 protected:
  void SetUp() override {
    Start();
    JobAt(0)->m_sGivenName = NewStringObject("Alpha");
    AddJob("Photos");
    AddJob("Music");
    RunDeferredCalls();
    found.UseRunner(runner.Peek());
    // Proves that the file round trip works before any item is tried, and leaves the tests with a
    // runner loaded from the file. Boxes shown up to here are cleared next, so that the tests
    // count their own only.
    ASSERT_EQ(SavedJobNames(), kThree);
    errorBox.shown.clear();
  }

  // The profile window of the current profile; without a frame it cannot ask.
  void OpenWindow(bool withFrame = true) {
    window = CTTPtr<CAskingProfileWindow>(CreateObjectByClassKey(CAskingProfileWindow::ClassKey()));
    if (withFrame) window->SetPWnd(std::make_unique<CDAHtmlFrameWnd>(CWPtr(window.Peek())));
    // The window is entered under the current profile's identifier, which is how the items come to
    // find it when they run.
    auto& registry = *static_cast<CAllProfileWnds*>(windows.Get());
    registry.LSet(DaValue(registry.m_CurrentProfileID), DaValue(CSPtr(window.Peek())));
  }
  // The jobs of the profile file as a new runner loads them; it takes the
  // old one's place.
  std::vector<std::string> SavedJobNames() {
    // Work put off by the last change is done first, as the old runner is stopped below and the
    // file must already hold that change.
    RunDeferredCalls();
    const bool windowOpen = window.Peek() != nullptr;
    Stop();
    Start();
    found.UseRunner(runner.Peek());
    // This makes a new window with a frame, even if the old one had none, and its list of requests
    // starts out empty.
    if (windowOpen) OpenWindow();
    return JobNames();
  }
  CSlnDoAssocSync* Job(const std::string& name) const {
    // JobAt() gives null past the last job, which ends the loop. Of several jobs with one name the
    // first is returned, and null if there is none.
    for (size_t index = 0; CSlnDoAssocSync* job = JobAt(index); ++index)
      if (job->GetAssocName() == name) return job;
    return nullptr;
  }
  template <typename Item>
  CTTPtr<Item> BoundTo(CSlnDoAssocSync* job) {
    CTTPtr<Item> item = menus::NewItem<Item>();
    item->Initialize(DaValue::Weak(job));
    return item;
  }

  const std::vector<std::string> kThree{"Alpha", "Photos", "Music"};
  SmallProfile found;  // the items' look-ups find the test's runner
  CTTPtr<CAskingProfileWindow> window;
};

TEST_F(JobManagementItemsTest, ANewJobNeedsAnOpenProfileWindowAndIsSelected) {
  CTTPtr<CMenuItemNewAssociation> item = menus::NewItem<CMenuItemNewAssociation>();
  item->ExecuteWhenAllowed();
  EXPECT_EQ(SavedJobNames(), kThree) << "no profile window";

  OpenWindow();
  // The item that did nothing above is used again: it looks for the window when it is executed,
  // not when it is made.
  item->ExecuteWhenAllowed();
  ASSERT_EQ(JobNames().size(), 4u);
  EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), JobAt(3));
  // The identifier is kept to show that the fourth job of the reloaded profile is the one added
  // here, not merely another fourth job.
  const CID added = JobAt(3)->m_AssocID;
  EXPECT_EQ(SavedJobNames().size(), 4u);
  EXPECT_EQ(JobAt(3)->m_AssocID, added);
  EXPECT_TRUE(errorBox.shown.empty());
}

TEST_F(JobManagementItemsTest, ACopyFollowsItsJobAndIsSelectedOnlyWithAProfileWindow) {
  // The second round builds on the first. It starts with four jobs, and its copy goes between
  // "Photos" and the copy made before, so "Music" stays last both times.
  for (const bool withWindow : {false, true}) {
    SCOPED_TRACE(withWindow ? "with a window" : "without a window");
    if (withWindow) OpenWindow();
    CSlnDoAssocSync* photos = Job("Photos");
    const CID selectedBefore = runner->GetActiveAssociationByDefaultID();
    BoundTo<CMenuItemCloneAssociation>(photos)->ExecuteWhenAllowed();
    const std::vector<std::string> names = JobNames();
    ASSERT_EQ(names.size(), withWindow ? 5u : 4u);
    // The copy comes right after its job, under a name of its own.
    EXPECT_EQ(JobAt(1), photos);
    EXPECT_NE(JobAt(2)->m_AssocID, photos->m_AssocID);
    EXPECT_NE(names[2], "Photos");
    EXPECT_EQ(names.back(), "Music");
    EXPECT_EQ(runner->GetActiveAssociationByDefaultID() == JobAt(2)->m_AssocID, withWindow);
    if (!withWindow) {
      EXPECT_EQ(runner->GetActiveAssociationByDefaultID(), selectedBefore);
    }
    EXPECT_EQ(SavedJobNames(), names);
  }
}

TEST_F(JobManagementItemsTest, RemovalTakesAYesInTheProfileWindow) {
  // The order of the rows matters, as profile and window carry over. The row without a window must
  // come first, because SavedJobNames() opens a window again once there was one, and the row that
  // really removes "Photos" must come last.
  const struct {
    const char* what;
    bool window, frame;
    std::deque<BoxAnswer> answers;
    size_t asked;
    std::vector<std::string> saved;
  } cases[] = {
      {"no profile window", false, false, {}, 0, kThree},
      {"a window without its frame", true, false, {}, 0, kThree},
      {"No", true, true, {BoxAnswer::No}, 1, kThree},
      {"Yes", true, true, {BoxAnswer::Yes}, 1, {"Alpha", "Music"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.window) OpenWindow(c.frame);
    errorBox.shown.clear();
    errorBox.answers = c.answers;
    CTTPtr<CMenuItemRemoveAssociation> item = BoundTo<CMenuItemRemoveAssociation>(Job("Photos"));
    // The entry is enabled even where no window can ask; the removal is given up only when it is
    // executed.
    EXPECT_EQ(item->IsEnabled(), 1);
    item->ExecuteWhenAllowed();
    ASSERT_EQ(errorBox.shown.size(), c.asked);
    if (c.asked) {
      EXPECT_EQ(errorBox.shown[0].text, GetLocText1(CID("remove_job_message"), "Photos"));
      EXPECT_EQ(errorBox.shown[0].buttons, BoxButtons::YesNo);
    }
    EXPECT_EQ(SavedJobNames(), c.saved);
  }
}

TEST_F(JobManagementItemsTest, TheLastJobCannotBeRemoved) {
  OpenWindow();
  // Just enough answers for the two removals that are allowed. The entry for "Alpha" is disabled
  // and is executed all the same, to show that the job stays.
  errorBox.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
  for (const char* name : {"Photos", "Music"})
    BoundTo<CMenuItemRemoveAssociation>(Job(name))->ExecuteWhenAllowed();
  CTTPtr<CMenuItemRemoveAssociation> last = BoundTo<CMenuItemRemoveAssociation>(Job("Alpha"));
  EXPECT_EQ(last->IsEnabled(), 0);
  last->ExecuteWhenAllowed();
  EXPECT_EQ(SavedJobNames(), std::vector<std::string>{"Alpha"});
}

TEST_F(JobManagementItemsTest, RenamingIsAskedOfTheProfileWindowWithTheJob) {
  CTTPtr<CMenuItemRenameAssociation> item = BoundTo<CMenuItemRenameAssociation>(Job("Music"));
  item->ExecuteWhenAllowed();  // no window: nothing
  OpenWindow();
  item = BoundTo<CMenuItemRenameAssociation>(Job("Music"));
  item->ExecuteWhenAllowed();
  ASSERT_EQ(window->asked.size(), 1u);
  EXPECT_EQ(window->asked[0].GetPtr(), Job("Music"));
  EXPECT_TRUE(window->asked[0].IsObject());
}

TEST_F(JobManagementItemsTest, AdministeredSettingsRefuseEveryChangeWithTheirMessage) {
  OpenWindow();
  SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());
  SetSettingsState(kSettingsStateAdministered);
  // A Yes lies ready for each item, so a question asked in spite of the administered settings
  // would be answered and its change would show in the saved jobs.
  errorBox.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
  CSlnDoAssocSync* photos = Job("Photos");
  CTTPtr<CMenuItemDescrBase> items[] = {
      CTTPtr<CMenuItemDescrBase>(menus::NewItem<CMenuItemNewAssociation>()),
      CTTPtr<CMenuItemDescrBase>(BoundTo<CMenuItemCloneAssociation>(photos)),
      CTTPtr<CMenuItemDescrBase>(BoundTo<CMenuItemRemoveAssociation>(photos)),
      CTTPtr<CMenuItemDescrBase>(BoundTo<CMenuItemRenameAssociation>(photos)),
  };
  for (const CTTPtr<CMenuItemDescrBase>& item : items) {
    // Cleared per item, so that each of the four has to show the message itself, exactly once.
    errorBox.shown.clear();
    item->ExecuteWhenAllowed();
    ASSERT_EQ(errorBox.shown.size(), 1u) << item->GetClassKey().ToString();
    EXPECT_EQ(errorBox.shown[0].text, LocalizedText(CID("msg_admin_settings")));
  }
  EXPECT_TRUE(window->asked.empty());
  // The user's own profile loads again, as the settings are no longer administered.
  SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());
  EXPECT_EQ(SavedJobNames(), kThree);
}

}  // namespace
}  // namespace qv::test
