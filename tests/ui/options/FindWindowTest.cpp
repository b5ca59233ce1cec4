// The find window over the messages of a real run of a job over two local
// folders: the count for a mask, the changed form, Enter in the mask, the
// results shown in the profile window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/solution/SlnRoot.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageItems.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "settings/options/FileMaskNode.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/ui/FakePageHost.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/options/FindSyncItemHandle.h"
#include "ui/profile/ProfileFrame.h"
#include "ui/profile/ProfileHandle.h"

namespace qv::test {
namespace {

// Each test starts after a finished run, with the profile window and the find window open on the
// same job. The tests drive the find window through method keys, as its page does, and read the
// results from the job.
class FindWindowTest : public ::testing::Test {
 protected:
  // The order matters: the run makes the messages, the profile window comes next, and the find
  // window is created last because it is given both the job and the profile window.
  void SetUp() override {
    // Closing the profile window must not end the loop the next test runs in.
    InstallProfileWindowExit([] {});
    host.answers["ExtStringMatch"].result = 1;
    // The counts in the tests rest on these names: three .txt files, one of them in a folder, and
    // one .log file.
    Put(run.L(), {{"a.txt", "a"}, {"b.txt", "b"}, {"notes", kFolderEntry}, {"notes/c.txt", "c"},
                  {"d.log", "d"}});
    run.IgnoreWarnings();
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
    profileWindow = CTTPtr<CProfileHandle>(CreateObjectByClassKey(C_CProfileHandle));
    // Passed as a weak value: the runner stays in the hands of the fixture's run.
    Invoke1(profileWindow.Peek(), M_SetSolutionDoProfileSync, PR_Def, DaValue::Weak(run.runner.Peek()));
    InvokeNoParams(profileWindow.Peek(), M_CreateCWnd);
    // The frame exists only once M_CreateCWnd has run, so its page can be loaded only now.
    host.Load(profileWindow->Frame()->Window());
    window = CTTPtr<CFindSyncItemHandle>(CreateObjectByClassKey(CFindSyncItemHandle::ClassKey()));
    // PR_Def names the job to search, PR_Sender the window that shows the results when the link is
    // followed.
    Invoke2(window.Peek(), M_CreateCWnd, PR_Def, DaValue(CSPtr(run.job.Peek())), PR_Sender,
            DaValue(CSPtr(profileWindow.Peek())));
    host.Load(window->Frame()->Window());
    // Lets the calls posted while the windows opened run, so that their errors are caught here and
    // not in the middle of a test.
    RunPosted();
    ASSERT_FALSE(context.HasError()) << context.ErrorTexts().front();
  }
  void TearDown() override {
    // googletest calls TearDown even when an ASSERT has ended SetUp early, so either window may be
    // missing or have no frame.
    for (CWndHandle* open : {static_cast<CWndHandle*>(window.Peek()),
                             static_cast<CWndHandle*>(profileWindow.Peek())})
      if (open && open->Frame()) host.Gone(open->Frame()->Window());
    InstallProfileWindowExit(nullptr);
  }
  // Posts a marker behind the calls already waiting and pumps the loop until the marker has run.
  void RunPosted() {
    bool reached = false;
    CMessageLoop::Instance().Queue().PostCall([&] { reached = true; });
    ASSERT_TRUE(PumpUntil([&] { return reached; }));
  }
  // Looked up on each call, since one test replaces the window and with it the form.
  COptionNode* Mask() {
    return OptionNodeOf(InvokeGet(window.Peek(), M_GetOptionTreeRoot));
  }
  void SetMask(const char* mask) {
    // A call by key takes pairs of key and value, with the key of the method as the last element.
    // A PR_Def in the answer shows that the value was taken.
    DaValueList in{PR_Def, DaValue::Weak(Mask()), PR_Value, DaValue(NewStringObject(mask)),
                   M_SetNodeValue},
        out;
    Invoke(window.Peek(), in, out);
    ASSERT_TRUE(out.FindByKey(PR_Def)) << mask;
  }
  std::string Caption() {
    std::string text;
    GetStringObjectText(InvokeGet(window.Peek(), M_GetCountCaption), text);
    return text;
  }
  int64_t Ask(const CID& method) { return InvokeGet(window.Peek(), method).GetInt(); }
  // The results hang on the job and not on the window, so they are read without asking the window.
  CUserMessagesOrderMap* View() {
    return dynamic_cast<CUserMessagesOrderMap*>(run.job->m_FindMessagesOrderPtr.Get());
  }
  std::vector<CFunc*> FoundMessages() {
    std::vector<CFunc*> found;
    CUserMessagesOrderMap* view = View();
    // GetNextValue returns the value and moves the position on; a null position ends the walk, at
    // once if nothing was found.
    for (Position position = view->GetFirstPosition(); position;)
      found.push_back(view->GetNextValue(position).GetPtr());
    return found;
  }
  // The same walk as FoundMessages, but with the text of each message, which makes a failed count
  // readable.
  std::vector<std::string> Found() {
    std::vector<std::string> found;
    CUserMessagesOrderMap* view = View();
    for (Position position = view->GetFirstPosition(); position;) {
      std::string text;
      GetStringObjectText(InvokeGet(view->GetNextValue(position).GetPtr(), CID("M_GetMessageText")),
                          text);
      found.push_back(text);
    }
    return found;
  }

  // Members are made in this order and destroyed in reverse. The windows go first, then the
  // settings and the root they use, and the run before the entry that shields the other tests from
  // its settings.
  EnglishTexts texts;
  FakePageHost host;
  // A run makes the administrator's settings, which other tests must not meet.
  ScopedGlobalObject adminEntry{CAdminSettings::ClassKey(), nullptr};
  FolderRun run;
  // The profile window follows the pause switch of the root.
  CSPtr root = CreateObjectByClassKey(CSlnRoot::ClassKey());
  // Needs the root declared just above, which must therefore stay ahead of it.
  ScopedGlobalObject rootEntry{CSlnRoot::ClassKey(), root.Get()};
  CTTPtr<CAppSettings> appSettings{CreateObjectByClassKey(CAppSettings::ClassKey())};
  ScopedAppSettings appSettingsSource{appSettings.Peek()};
  // Open from before SetUp until after the test, so the checks for errors cover the opening of the
  // windows too.
  ScopedErrorContext context;
  CTTPtr<CProfileHandle> profileWindow;
  CTTPtr<CFindSyncItemHandle> window;
};

TEST_F(FindWindowTest, TheFormIsACopyOfTheJobsCriterionWithItsAdvancedButton) {
  COptionNode* mask = Mask();
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->ValueText(), "*");
  // The form must hold a node of its own. With a shared one, typing in the window would alter the
  // job's criterion before any search.
  EXPECT_NE(mask, GetFileMaskNode(dynamic_cast<COptionNode*>(run.job->GetFindCriterion().Get())).Peek());
  EXPECT_EQ(mask->GetChildNodeByIndex(0)->NameText(), "AdvancedBtn");
  // The page was told where the focus goes.
  ASSERT_FALSE(host.CallsOf("ExtFocusToNode").empty());
  // Takes the focus call to be the last one the page received while the window opened.
  EXPECT_EQ(OptionNodeOf(host.calls.back().arguments.at(0)), mask);
  std::string title;
  GetStringObjectText(DaValue(window->GetWindowTitle()), title);
  // The title names the job searched.
  EXPECT_EQ(title, "Find in \"Photos\" - " + CThreadGlobals::Instance().ApplicationName());
}

TEST_F(FindWindowTest, AMaskCountsTheMessagesOfTheItemsItMatches) {
  // Before the first search there is no result to clear, though the caption reads the same as
  // after a search without a match.
  EXPECT_EQ(Ask(M_IsClearResult), 0);
  EXPECT_EQ(Caption(), GetLocText(CID("find_match_null")));
  const struct {
    const char* mask;
    size_t found;
  } cases[] = {{"*.txt", 3}, {"*.log", 1}, {"b*", 1}, {"*.jpg", 0}};
  // Each row goes through the same cycle: a new mask marks the form as changed, and the search
  // takes that mark away again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    SetMask(c.mask);
    EXPECT_EQ(Ask(M_IsChangedNode), 1);
    InvokeNoParams(window.Peek(), M_Find);
    EXPECT_EQ(Ask(M_IsChangedNode), 0);
    // In this run each matching file has one message. "*.txt" gives 3 because it also matches the
    // file inside the folder; "b*" gives only b.txt.
    EXPECT_EQ(Found().size(), c.found) << ::testing::PrintToString(Found());
    // The link needs at least one message, while the result can be cleared after any search: for
    // "*.jpg" the link is 0 and M_IsClearResult is 1.
    EXPECT_EQ(Ask(M_IsLink), c.found > 0 ? 1 : 0);
    EXPECT_EQ(Ask(M_IsClearResult), 1);
    EXPECT_EQ(Caption(), c.found ? GetLocText1(CID("find_match_count"), std::to_string(c.found))
                                 : GetLocText(CID("find_match_null")));
  }
  // Clearing takes back both the result and the link, whatever the last row left.
  InvokeNoParams(window.Peek(), M_ClearResult);
  EXPECT_EQ(Ask(M_IsClearResult), 0);
  EXPECT_EQ(Ask(M_IsLink), 0);
  EXPECT_FALSE(context.HasError());
}

TEST_F(FindWindowTest, EnterInTheMaskSearchesAndRefreshesTheCaptionOtherKeysDoNothing) {
  SetMask("*.txt");
  // Sends what the page sends for a key: the node as the text of its ID, and the key code.
  const auto press = [&](const DaValue& node, int key) {
    DaValueList in{PR_Def, node, PR_Value, DaValue(key), M_KeyPressed}, out;
    Invoke(window.Peek(), in, out);
  };
  const DaValue maskID(NewStringObject(IDToHexText(CID(CThreadGlobals::Instance().FuncToID(Mask())))));
  // An ordinary letter in the mask must not start a search.
  press(maskID, 65);
  // No node at all is no failure here, because the key is not Enter.
  press(DaValue(), 9);
  EXPECT_EQ(Ask(M_IsClearResult), 0);
  EXPECT_FALSE(context.HasError());
  // Forgets the earlier page calls, so that the caption refresh counted below belongs to this key
  // press.
  host.calls.clear();
  press(maskID, 13);
  EXPECT_EQ(Found().size(), 3u);
  EXPECT_EQ(host.CallsOf("ExtRefreshCaption").size(), 1u);
  // Enter in another input does nothing; an ID of nothing is a failure.
  InvokeNoParams(window.Peek(), M_ClearResult);
  // The second child of the mask is a node the window knows but not the mask itself. The result
  // was cleared just before, so a search started by mistake would show as a 1 below.
  press(DaValue(NewStringObject(IDToHexText(CID(
            CThreadGlobals::Instance().FuncToID(Mask()->GetChildNodeByIndex(1).Peek()))))),
        13);
  EXPECT_EQ(Ask(M_IsClearResult), 0);
  EXPECT_FALSE(context.HasError());
  press(DaValue(NewStringObject("00000000000000000000000000000000")), 13);
  EXPECT_TRUE(context.HasError());
}

// A search walks the job's messages as they are after the last run: a run
// that added, removed or renamed an item between two searches shows in the
// second one. The view that followed that run already held every message the
// new search finds (it may still hold messages of items the run took away).
TEST_F(FindWindowTest, ASearchAfterARunSeesWhatTheRunChanged) {
  // The rows build on one another and must keep their order: the third expects the e.txt that the
  // first one added. By the fourth, the only .txt file of the folder has become c.log, so that row
  // puts in a new one.
  const struct {
    const char* change;
    std::function<void()> apply;
    const char* found;  // a name from the root the search must find, or none
    const char* gone;   // one it must no longer find, or none
  } cases[] = {
      {"file added", [&] { Put(run.L(), {{"e.txt", "e"}}); }, "/e.txt", nullptr},
      {"file removed", [&] { std::filesystem::remove(run.L("a.txt")); }, "/b.txt", "/a.txt"},
      {"file renamed",
       [&] { std::filesystem::rename(run.L("notes/c.txt"), run.L("notes/c.log")); }, "/e.txt",
       "/notes/c.txt"},
      {"folder renamed",
       [&] {
         // The new file gets a run of its own, so the job already knows it under the old folder
         // name when the folder is renamed.
         Put(run.L(), {{"notes/f.txt", "f"}});
         ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
         std::filesystem::rename(run.L("notes"), run.L("papers"));
       },
       "/papers/f.txt", "/notes/f.txt"},
  };
  // Set once: all rows search with the same mask, so a different result can only come from the run
  // in between.
  SetMask("*.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Builds the view that then follows the run; the second search below is compared with it.
    InvokeNoParams(window.Peek(), M_Find);
    c.apply();
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
    // Taken after the run but before the new search replaces the view.
    const std::vector<CFunc*> followed = FoundMessages();
    InvokeNoParams(window.Peek(), M_Find);
    std::vector<std::string> names;
    for (CFunc* message : FoundMessages()) {
      // Compares the messages by address: the new search must find the very objects the view had
      // followed, not equal ones.
      EXPECT_NE(std::find(followed.begin(), followed.end(), message), followed.end());
      std::string name;
      // Messages without an item, or whose item yields no name, are passed over, so the list holds
      // only names of items.
      if (CFunc* item = MessageItem(message); item && MessageItemQueries().NameFromRoot(item, name))
        names.push_back(name);
    }
    // Compares by text, as one side is a std::string.
    const auto finds = [&](const char* name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(finds(c.found)) << ::testing::PrintToString(names);
    // Only the first row takes nothing away, so it has no name to look for here.
    if (c.gone) {
      EXPECT_FALSE(finds(c.gone)) << ::testing::PrintToString(names);
    }
  }
  EXPECT_FALSE(context.HasError());
}

TEST_F(FindWindowTest, TheLinkShowsTheFoundMessagesInTheProfileWindow) {
  SetMask("*.log");
  InvokeNoParams(window.Peek(), M_Find);
  // Leaves only the calls that following the link makes.
  host.calls.clear();
  InvokeNoParams(window.Peek(), M_GoToFindResults);
  ASSERT_EQ(host.CallsOf("ExtShowCollection").size(), 1u);
  // The list has to go to the page of the profile window, not to that of the find window which was
  // asked.
  EXPECT_EQ(host.calls.back().window, profileWindow->Frame()->Window());
  ASSERT_EQ(host.calls.back().arguments.size(), 1u);
  // The page gets the view as an ID, not as an object; it must be the ID of the view the job
  // holds.
  EXPECT_EQ(host.calls.back().arguments[0].GetKey(), CID(CThreadGlobals::Instance().FuncToID(View())));
  EXPECT_FALSE(context.HasError());
}

TEST_F(FindWindowTest, TheCriterionKeepsTheLastSearchForTheNextWindow) {
  SetMask("*.log");
  InvokeNoParams(window.Peek(), M_Find);
  // Ends the first window as a closed page would; its frame is gone afterwards.
  host.Gone(window->Frame()->Window());
  EXPECT_FALSE(window->Frame());
  window = CTTPtr<CFindSyncItemHandle>(CreateObjectByClassKey(CFindSyncItemHandle::ClassKey()));
  Invoke2(window.Peek(), M_CreateCWnd, PR_Def, DaValue(CSPtr(run.job.Peek())), PR_Sender,
          DaValue(CSPtr(profileWindow.Peek())));
  // The new window copies its form from the job's criterion, so the mask can only come from there:
  // the search must have stored it.
  EXPECT_EQ(Mask()->ValueText(), "*.log");
  // A freshly copied form equals the criterion and must not count as edited.
  EXPECT_EQ(Ask(M_IsChangedNode), 0);
}

}  // namespace
}  // namespace qv::test
