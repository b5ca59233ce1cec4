/*
 * Checks the life of page windows from creation to the end: loading, script calls, closing,
 * remembered placement, split panes, menus, and the version-check window. The handles are real,
 * while FakePageHost plays the page side: it records what it was asked to open and call, answers
 * from a table, and reports loads and closings when a test says so. Work that follows such a
 * report is posted to the message loop, so tests call RunPostedCalls() before they look at the
 * outcome. Windows opened by CreateAndShowSpecifiedWindow() are held in the global object map and
 * end when their entry is cleared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "settings/options/IntOptionNode.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/ui/FakePageHost.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/AboutHandle.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/PageWindowHost.h"
#include "ui/PageWindowSession.h"
#include "ui/SaveSplitterPosition.h"
#include "ui/menus/HelpItems.h"
#include "ui/menus/HtmlViewItem.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/WinMenu.h"
#include "ui/menus/WindowItems.h"
#include "ui/WindowSettings.h"
#include "ui/WndHandle.h"
#include "ui/external/ExternalMembers.h"

// A page window that records each document it is told of.
namespace {

class CTestPageHandle : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(CTestPageHandle, CHtmlFrameHandle)
 public:
  // The base runs first so that these defaults stand. The tests expect them again in the placement
  // the host is asked to open.
  void PostConstruct() override {
    CHtmlFrameHandle::PostConstruct();
    m_DaDefaultLeft = 10;
    m_DaDefaultTop = 20;
    m_DaDefaultWidth = 500;
    m_DaDefaultHeight = 400;
  }
  // The page name is static because the path is asked for while the window is being created,
  // before a test has the handle in its hands.
  bool GetPagePath(std::string& path) override { return SkinPagePath(s_page, path); }
  void MOnDocumentComplete(DaValueList& in, DaValueList&) {
    // Keeps the document number in order of arrival: 1 for the first load of a window, 2 for the
    // next.
    documents.push_back(in.LookupByKey(PR_HTMLDocument).GetInt());
  }
  std::vector<int64_t> documents;
  static inline std::string s_page = "about.htm";
};

}  // namespace

// Handles are made from their class key and told of documents by method ID, so both the class and
// the method need registering.
QV_REGISTER_CLASS(CTestPageHandle)
QV_REGISTER_METHOD(CTestPageHandle, OnDocumentComplete)

namespace {

// A window of two panes side by side whose page part is a pane's view; it
// keeps where the bar was left when it saves its placement.
class CSplitFrame final : public CDAHtmlFrameWnd {
 public:
  using CDAHtmlFrameWnd::CDAHtmlFrameWnd;
  // The view refers to the splitter, a member of this frame. An override like this is reached only
  // after the base constructor has finished, and CreateFrame() is called on the complete object.
  std::unique_ptr<CDAHtmlView> CreateView() override {
    return std::make_unique<CDaChildHtmlView>(splitter);
  }
  // The bar's place has to be taken before it is copied; otherwise savedSplitter would hold the
  // value from before the last move.
  void SaveWindowPosition() override {
    splitter.TakePosition();
    savedSplitter = splitter.m_nSplitterPosition;
    CDAHtmlFrameWnd::SaveWindowPosition();
  }
  CSaveSplitterPosition splitter{*this, CSaveSplitterPosition::kColumns};
  std::optional<int32_t> savedSplitter;
};

class CTestSplitHandle : public CTestPageHandle {
  QV_DECLARE_CLASS(CTestSplitHandle, CTestPageHandle)
 public:
  // The raw pointer is taken first because the unique_ptr is empty after the move. CreateFrame()
  // runs only if SetPWnd() accepted the frame.
  void CreateCWnd() override {
    auto frame = std::make_unique<CSplitFrame>(CWPtr(this));
    CSplitFrame* made = frame.get();
    if (SetPWnd(std::move(frame))) made->CreateFrame();
  }
};

}  // namespace

QV_REGISTER_CLASS(CTestSplitHandle)

namespace qv {
namespace {

// Runs what the loop holds now: every call posted before this one.
void RunPostedCalls() {
  // The queue runs in order, so once this marker has run, everything posted earlier has too. A
  // call posted by one of those lands behind the marker and needs a second pass.
  bool reached = false;
  CMessageLoop::Instance().Queue().PostCall([&] { reached = true; });
  ASSERT_TRUE(PumpUntil([&] { return reached; }));
}

std::vector<std::string> ErrorTexts(const ScopedErrorContext& context) {
  return ErrorTextsOf(context.Context()->Error());
}

// Sets up what a window needs: a staged application folder, installed user and admin settings, and
// the fake page host. The host is declared last, so it is destroyed before the settings, and
// handles local to a test end before the fixture does.
class WindowHandleTest : public ::testing::Test {
 protected:
  template <typename Handle = CTestPageHandle>
  CTTPtr<Handle> Created() {
    // The handle is returned even if creating its window failed; the failure shows only in the
    // error context that is open at the time.
    CTTPtr<Handle> handle(CreateObjectByClassKey(Handle::ClassKey()));
    InvokeNoParams(handle.Peek(), M_CreateCWnd);
    return handle;
  }
  // The host's name for the window, or an empty text if the handle has no frame.
  static std::string WindowOf(CWndHandle* handle) {
    return handle->Frame() ? handle->Frame()->Window() : std::string();
  }

  test::StagedApplicationFolder stage_;
  CTTPtr<CAppSettings> settings_{CreateObjectByClassKey(CAppSettings::ClassKey())};
  test::ScopedAppSettings installed_{settings_.Peek()};
  CTTPtr<CAdminSettings> admin_{CreateObjectByClassKey(CAdminSettings::ClassKey())};
  // Installed under the class key for the length of the test; admin_ is declared before it so that
  // the object outlasts its entry.
  test::ScopedGlobalObject installedAdmin_{CAdminSettings::ClassKey(), admin_.Peek()};
  FakePageHost host_;
};

TEST_F(WindowHandleTest, EachLoadIsToldOnceTheLoopRunsWithItsOwnDocument) {
  const ScopedErrorContext context;
  CTTPtr<CTestPageHandle> handle = Created();
  ASSERT_FALSE(context.HasError()) << ::testing::PrintToString(ErrorTexts(context));
  const std::string window = WindowOf(handle.Peek());
  // Creating the window opens exactly one page, at the place and size from the handle's defaults.
  ASSERT_EQ(host_.At(window).opened.size(), 1u);
  EXPECT_TRUE(host_.At(window).opened[0].ends_with("/skins/default/about.htm"))
      << host_.At(window).opened[0];
  ASSERT_TRUE(host_.At(window).openedAt);
  EXPECT_EQ(host_.At(window).openedAt->width, 500);
  EXPECT_EQ(host_.At(window).openedAt->x, 10);

  // The load is only noted here; the handle hears of it when the loop runs.
  host_.Load(window);
  EXPECT_TRUE(handle.Peek()->documents.empty()) << "told before the loop ran";
  RunPostedCalls();
  // The first document has been delivered by now, so the second load must arrive with number 2 and
  // must not repeat 1.
  host_.Load(window);
  RunPostedCalls();
  EXPECT_EQ(handle.Peek()->documents, (std::vector<int64_t>{1, 2}));
}

TEST_F(WindowHandleTest, AWindowThatEndsBeforeTheLoopRunsHearsOfNoDocument) {
  CTTPtr<CTestPageHandle> handle = Created();
  const std::string window = WindowOf(handle.Peek());
  host_.Load(window);
  // The document call is already posted when the window goes. It has to be dropped, since it would
  // otherwise reach a handle whose window has ended.
  host_.Gone(window);
  RunPostedCalls();
  EXPECT_TRUE(handle.Peek()->documents.empty());
  EXPECT_EQ(handle.Peek()->m_bHasWnd, 0);
  EXPECT_FALSE(host_.Has(window));
}

TEST_F(WindowHandleTest, PageScriptIsCalledOnlyOnALoadedPage) {
  CTTPtr<CTestPageHandle> handle = Created();
  const std::string window = WindowOf(handle.Peek());
  ScriptCallOutcome answered;
  answered.result = NewStringObject("answer");
  host_.answers["Fill"] = answered;
  // Builds one script call. Both PR_Def values become arguments in the order they were added, even
  // with the PR_FlagOwn pair between them, and the method ID is added last as a plain value.
  const auto call = [&] {
    DaValueList in, out;
    in.AddPair(PR_JSFunction, NewStringObject("Fill"));
    in.AddPair(PR_Def, NewStringObject("first"));
    in.AddPair(PR_FlagOwn, 1);
    in.AddPair(PR_Def, NewStringObject("second"));
    in.Add(M_SafeCallJScriptInCurrentDoc);
    Invoke(handle.Peek(), in, out);
    return out;
  };
  {
    // Before the page has loaded the call gives an empty result without an error, and the host is
    // not asked at all.
    const ScopedErrorContext context;
    EXPECT_TRUE(call().IsEmpty());
    EXPECT_FALSE(context.HasError());
    EXPECT_TRUE(host_.CallsOf("Fill").empty());
  }
  host_.Load(window);
  const DaValueList out = call();
  std::string text;
  EXPECT_TRUE(GetStringObjectText(out.LookupByKey(PR_Def), text));
  EXPECT_EQ(text, "answer");
  ASSERT_EQ(host_.calls.back().function, "Fill");
  EXPECT_EQ(host_.calls.back().texts, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(host_.calls.back().own);

  // A page function's failure is the caller's error.
  ScriptCallOutcome failed;
  // The page side answers with an error code instead of a result. The call must then return
  // nothing and leave an error in the caller's context.
  failed.code = DISP_E_UNKNOWNNAME;
  failed.error = "JavaScript Function is not correct: Fill";
  host_.answers["Fill"] = failed;
  const ScopedErrorContext context;
  EXPECT_TRUE(call().IsEmpty());
  EXPECT_TRUE(context.HasError());
}

TEST_F(WindowHandleTest, ASecondWindowIsRefusedAndTheFirstStays) {
  CTTPtr<CTestPageHandle> handle = Created();
  const std::string window = WindowOf(handle.Peek());
  const ScopedErrorContext context;
  // The handle already has its window. The second creation reports an error, and neither a new
  // window nor a changed name may be left behind.
  InvokeNoParams(handle.Peek(), M_CreateCWnd);
  EXPECT_TRUE(context.HasError());
  EXPECT_EQ(WindowOf(handle.Peek()), window);
  EXPECT_EQ(host_.WindowCount(), 1u);
}

TEST_F(WindowHandleTest, APageMissingFromTheSkinIsReportedWithItsPath) {
  // Set before Created(), which opens the page, and put back right after it. The name is static,
  // so a failing assertion further down would otherwise leave the wrong page to later tests.
  CTestPageHandle::s_page = "no-such-page.htm";
  const ScopedErrorContext context;
  CTTPtr<CTestPageHandle> handle = Created();
  CTestPageHandle::s_page = "about.htm";
  const std::vector<std::string> texts = ErrorTexts(context);
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(texts[0].starts_with("Skin doesn't exist: ")) << texts[0];
  EXPECT_TRUE(texts[0].ends_with("/skins/default/no-such-page.htm")) << texts[0];
}

TEST_F(WindowHandleTest, ReleasingTheHandleEndsItsWindow) {
  std::string window;
  {
    CTTPtr<CTestPageHandle> handle = Created();
    window = WindowOf(handle.Peek());
    // The window must exist inside the block; otherwise the check after it would pass without
    // proving anything.
    ASSERT_TRUE(host_.Has(window));
  }
  EXPECT_FALSE(host_.Has(window));
}

TEST_F(WindowHandleTest, AClosedWindowKeepsWherePageSaidItWasWhileRememberingIsOn) {
  // Remembering has to be on before the window closes, because the setting decides whether a
  // placement is written.
  settings_.Peek()->MemorizeWindow.Peek()->SetIntValue(1);
  {
    CTTPtr<CAboutHandle> about = Created<CAboutHandle>();
    const std::string window = WindowOf(about.Peek());
    ASSERT_TRUE(host_.At(window).openedAt);
    EXPECT_EQ(host_.At(window).openedAt->width, 300);
    EXPECT_EQ(host_.At(window).openedAt->height, 300);
    // The page reports its place along with the load. It differs from the 300 by 300 the window
    // opened with, so the stored values can only come from this report.
    host_.Load(window, PagePlacement{40, 50, 320, 310});
    // The page's closing is what saves the placement, while the handle itself is still alive.
    host_.Gone(window);
    EXPECT_EQ(about.Peek()->m_bHasWnd, 0);
  }
  // The placement is stored in a settings node found by the window's class key, so it outlasts the
  // handle that wrote it.
  const COptionNodePtr node = GetWindowSettingsNode(CAboutHandle::ClassKey());
  ASSERT_TRUE(node);
  const StoredPlacement stored = ReadWindowPlacement(node.Peek());
  EXPECT_EQ(stored.left, 40);
  EXPECT_EQ(stored.top, 50);
  EXPECT_EQ(stored.width, 320);
  EXPECT_EQ(stored.height, 310);
  EXPECT_EQ(stored.showCommand, 1);

  // A new handle of the same class must open where the last one was closed, not at its own
  // defaults.
  CTTPtr<CAboutHandle> reopened = Created<CAboutHandle>();
  const FakePageHost::Window& opened = host_.At(WindowOf(reopened.Peek()));
  ASSERT_TRUE(opened.openedAt);
  EXPECT_EQ(opened.openedAt->x, 40);
  EXPECT_EQ(opened.openedAt->y, 50);
  EXPECT_EQ(opened.openedAt->width, 320);
  EXPECT_EQ(opened.openedAt->height, 310);
}

TEST_F(WindowHandleTest, NothingIsKeptWhileRememberingIsOff) {
  settings_.Peek()->MemorizeWindow.Peek()->SetIntValue(0);
  CTTPtr<CAboutHandle> about = Created<CAboutHandle>();
  const std::string window = WindowOf(about.Peek());
  host_.Load(window, PagePlacement{40, 50, 320, 310});
  host_.Gone(window);
  // With the setting off, closing must not even create a node for the window.
  EXPECT_TRUE(settings_.Peek()->MemorizeWindow.Peek()->ChildNodes().empty());
}

TEST_F(WindowHandleTest, AWindowEndedWithoutClosingKeepsNoPlacement) {
  settings_.Peek()->MemorizeWindow.Peek()->SetIntValue(1);
  {
    CTTPtr<CAboutHandle> about = Created<CAboutHandle>();
    // The placement is reported, but the handle is released at the end of the block without the
    // page having closed, and that must not save anything.
    host_.Load(WindowOf(about.Peek()), PagePlacement{40, 50, 320, 310});
  }
  const COptionNodePtr node = GetWindowSettingsNode(CAboutHandle::ClassKey());
  // The node may or may not exist at this point; either is fine as long as it holds no width.
  if (node) {
    EXPECT_FALSE(ReadWindowPlacement(node.Peek()).width);
  }
}

TEST_F(WindowHandleTest, TheAboutWindowOpensOnceAndLeavesTheGlobalMapWhenItEnds) {
  ASSERT_TRUE(CreateAndShowSpecifiedWindow(CAboutHandle::ClassKey()));
  // The second request finds the window already in the global map and opens no other.
  ASSERT_TRUE(CreateAndShowSpecifiedWindow(CAboutHandle::ClassKey()));
  EXPECT_EQ(host_.WindowCount(), 1u);
  // The map owns the handle and this pointer is only borrowed. It must not be used once the entry
  // is gone.
  auto* about = dynamic_cast<CAboutHandle*>(LookupGlobalObject(CAboutHandle::ClassKey()).GetPtr());
  ASSERT_TRUE(about);
  std::string title;
  ASSERT_TRUE(GetStringObjectText(DaValue(about->GetWindowTitle()), title));
  EXPECT_TRUE(title.ends_with(" - " + CThreadGlobals::Instance().ApplicationName())) << title;

  host_.Gone(WindowOf(about));
  // The closing of the page removes the entry, which makes room for a new window of the same
  // class.
  EXPECT_FALSE(LookupGlobalObject(CAboutHandle::ClassKey()).IsObject());
  ASSERT_TRUE(CreateAndShowSpecifiedWindow(CAboutHandle::ClassKey()));
  EXPECT_EQ(host_.WindowCount(), 1u);
  // Storing an empty value drops the map's reference; the handle is released and its window ends
  // with it.
  SetGlobalObject(CAboutHandle::ClassKey(), DaValue());
  EXPECT_EQ(host_.WindowCount(), 0u);
}

TEST_F(WindowHandleTest, TryToCloseEndsTheWindowOnTheNextLoopPass) {
  ASSERT_TRUE(CreateAndShowSpecifiedWindow(CAboutHandle::ClassKey()));
  auto* about = dynamic_cast<CAboutHandle*>(LookupGlobalObject(CAboutHandle::ClassKey()).GetPtr());
  ASSERT_TRUE(about);
  const std::string window = WindowOf(about);
  host_.Load(window);
  // The closing is posted rather than done inside the call, so the handle stays valid until the
  // invocation has returned.
  InvokeNoParams(about, M_TryToCloseCWnd);
  EXPECT_TRUE(host_.Has(window)) << "closed before the call returned";
  RunPostedCalls();
  EXPECT_FALSE(host_.Has(window));
  // The page is asked to close once, and the window also leaves the global map.
  EXPECT_EQ(host_.CallsOf(kShimClose).size(), 1u);
  EXPECT_FALSE(LookupGlobalObject(CAboutHandle::ClassKey()).IsObject());
}

TEST_F(WindowHandleTest, APageThatGoesWhileItIsAskedToCloseEndsTheWindowOnce) {
  ASSERT_TRUE(CreateAndShowSpecifiedWindow(CAboutHandle::ClassKey()));
  auto* about = dynamic_cast<CAboutHandle*>(LookupGlobalObject(CAboutHandle::ClassKey()).GetPtr());
  ASSERT_TRUE(about);
  const std::string window = WindowOf(about);
  host_.Load(window);
  // The page goes in the middle of the close request, so the window's end is handled while the
  // request is still running. The end must be carried out a single time and must not touch a
  // window that is already gone.
  host_.duringNextCall = [&] { host_.Gone(window); };
  InvokeNoParams(about, M_TryToCloseCWnd);
  RunPostedCalls();
  EXPECT_FALSE(host_.Has(window));
  EXPECT_FALSE(LookupGlobalObject(CAboutHandle::ClassKey()).IsObject());
}

TEST_F(WindowHandleTest, ASplitWindowShowsItsPageInAPaneAndLaysOutThePanesOnceLoaded) {
  CTTPtr<CTestSplitHandle> handle = Created<CTestSplitHandle>();
  auto* frame = dynamic_cast<CSplitFrame*>(handle.Peek()->Frame());
  ASSERT_TRUE(frame);
  // The frame's own CreateView() must have been used, which gives a pane's view in place of the
  // plain one.
  auto* view = dynamic_cast<CDaChildHtmlView*>(frame->m_pHtmlView);
  ASSERT_TRUE(view) << "the page part is the pane's view";
  EXPECT_EQ(&view->GetParentFrameWnd(), frame);
  EXPECT_EQ(view->GetWndHandle(), handle.Peek());

  const std::string window = frame->Window();
  // Without a loaded page Show() gives false and does not call the page.
  EXPECT_FALSE(frame->splitter.Show()) << "no page to lay out yet";
  EXPECT_TRUE(host_.CallsOf(kShimSplitter).empty());
  host_.Load(window);
  ScriptCallOutcome laidOut;
  // The page answers 1 when it has laid out its panes and 0 when it has none; Show() passes that
  // on as true or false.
  laidOut.result = 1;
  host_.answers[std::string(kShimSplitter)] = laidOut;
  frame->splitter.SetPosition(140);
  EXPECT_TRUE(frame->splitter.Show());
  ASSERT_EQ(host_.calls.back().function, kShimSplitter);
  // The page gets the direction first and the bar's position second.
  EXPECT_EQ(host_.calls.back().integers,
            (std::vector<int64_t>{CSaveSplitterPosition::kColumns, 140}));
  host_.answers[std::string(kShimSplitter)].result = 0;
  EXPECT_FALSE(frame->splitter.Show()) << "a page without panes";
}

TEST_F(WindowHandleTest, TheBarIsTakenFromThePageWhileItIsThereElseFromItsLastReport) {
  // Rows run from the page's own answer down to no answer at all. The page counts first, then its
  // last report, then the position the bar already had. Page values are brought into the range 0
  // to 0x7FFFFFFF: -7 becomes 0, and 2 to the power 40 becomes the upper end.
  const struct {
    const char* what;
    bool loaded;
    std::optional<int64_t> pageSays;  // the page's answer; none for a failed call
    std::optional<int> reported;
    int32_t taken;
  } cases[] = {
      {"the page's bar", true, 230, 90, 230},
      {"a negative place is the edge", true, -7, std::nullopt, 0},
      {"a place past 32 bits is the far edge", true, int64_t{1} << 40, std::nullopt, 0x7FFFFFFF},
      {"a failed call: the report", true, std::nullopt, 90, 90},
      {"a page gone: the report", false, 230, 180, 180},
      {"nothing said: the bar stays", false, std::nullopt, std::nullopt, 55},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    CTTPtr<CTestSplitHandle> handle = Created<CTestSplitHandle>();
    auto* frame = dynamic_cast<CSplitFrame*>(handle.Peek()->Frame());
    ASSERT_TRUE(frame);
    // A page that went and is not yet judged closed has said where its bar was.
    host_.SetReport(frame->Window(), entry.loaded, entry.reported);
    // A starting value found in no other column, so the last row can tell that the bar was left
    // alone.
    frame->splitter.SetPosition(55);
    ScriptCallOutcome answer;
    // Either a result or an error code is set. In the row with the page gone the answer 230 is
    // ready, but 180 from the report must win because a page that is not loaded is not asked.
    if (entry.pageSays)
      answer.result = *entry.pageSays;
    else
      answer.code = E_FAIL;
    host_.answers[std::string(kShimSplitterPosition)] = answer;
    frame->splitter.TakePosition();
    EXPECT_EQ(frame->splitter.m_nSplitterPosition, entry.taken);
  }
}

// The version-check window over pages whose verdict the test sets.
class VersionCheckTest : public WindowHandleTest {
 protected:
  // Gives a borrowed pointer to the handle held by the global map, or null if the window is not
  // there. A window that is already open is returned again.
  CVersionCheckHandle* Open() {
    EXPECT_TRUE(CreateAndShowSpecifiedWindow(CVersionCheckHandle::ClassKey()));
    return dynamic_cast<CVersionCheckHandle*>(
        LookupGlobalObject(CVersionCheckHandle::ClassKey()).GetPtr());
  }
  bool IsOpen() const { return LookupGlobalObject(CVersionCheckHandle::ClassKey()).IsObject(); }
  // Loads the window's page with that verdict and lets the window act on it.
  void LoadWithVerdict(CVersionCheckHandle* handle, std::optional<std::string> verdict) {
    host_.verdict = std::move(verdict);
    host_.Load(WindowOf(handle));
    // The first pass delivers the loaded document. Whatever that handling posts itself lands
    // behind the first pass's marker, so a second pass is needed to run it.
    RunPostedCalls();
    RunPostedCalls();
  }

  // Runs before the fixture's members are destroyed, so a window left open ends while its host and
  // settings still exist.
  void TearDown() override { SetGlobalObject(CVersionCheckHandle::ClassKey(), DaValue()); }
};

TEST_F(VersionCheckTest, ThePagesVerdictDecidesWhetherTheWindowStays) {
  // The window stays for "error" and "update_recommended", compared without regard to case and
  // trailing blanks. " init" keeps its leading blank, so it is not the word "init" and closes the
  // window like an unknown verdict.
  const struct {
    std::optional<std::string> verdict;
    bool stays;
  } cases[] = {
      {"error", true},   {"UPDATE_RECOMMENDED \t\n", true}, {" init", false}, {"", false},
      {"latest", false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.verdict.value_or("(none)"));
    CVersionCheckHandle* handle = Open();
    ASSERT_TRUE(handle);
    const std::string window = WindowOf(handle);
    ASSERT_TRUE(host_.At(window).openedAt);
    EXPECT_EQ(host_.At(window).openedAt->width, 420);
    EXPECT_EQ(host_.At(window).openedAt->height, 320);
    EXPECT_TRUE(host_.At(window).opened.at(0).ends_with("/versioncheck.htm"));
    LoadWithVerdict(handle, entry.verdict);
    EXPECT_EQ(IsOpen(), entry.stays);
    EXPECT_EQ(host_.Has(window), entry.stays);
    // Rows whose window stayed open would otherwise hand the same handle to the next Open().
    SetGlobalObject(CVersionCheckHandle::ClassKey(), DaValue());
  }
}

TEST_F(VersionCheckTest, APageWithoutTheVerdictMovesOnToTheErrorPage) {
  CVersionCheckHandle* handle = Open();
  ASSERT_TRUE(handle);
  // A page that has no verdict element is different from one with an empty verdict: the window
  // stays and is sent to the error page.
  LoadWithVerdict(handle, std::nullopt);
  EXPECT_TRUE(IsOpen());
  const std::vector<std::string> moved = host_.CallsOf(kShimNavigate);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(moved[0].ends_with("/skins/default/versioncheckerror.htm")) << moved[0];
}

// The update service of these tests: it answers with the body set last.
class UpdateService {
 public:
  // Status and body change under one lock, so an answer cannot mix the status of one row with the
  // body of another.
  void Reply(unsigned status, std::string body) {
    const std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  test::LoopbackHttpServer server{[this](const std::string&) {
    const std::lock_guard lock(mutex_);
    return test::LoopbackHttpServer::Answer{test::HttpAnswer(status_, {}, body_)};
  }};

 private:
  std::mutex mutex_;
  unsigned status_ = 200;
  std::string body_;
};

TEST_F(VersionCheckTest, OnInitTheServicesReplyIsShownAndItsVerdictDecides) {
  UpdateService service;
  if (!service.server.Started()) GTEST_SKIP() << "no loopback server could listen";
  // Points the window's own update check at the loopback server; it must be set before a window is
  // opened.
  test::ScopedEnvironment site("QUELVAR_UPDATE_SITE", service.server.Address() + "/");
  // Here shown means that the reply was handed to the page, and errorPage that the window moved
  // on. A reply without a verdict does both, a failed fetch only moves on, and "latest" is shown
  // before the window closes.
  const struct {
    unsigned status;
    std::string body;
    bool stays;
    bool shown;
    bool errorPage;
  } cases[] = {
      {200, R"(<p id="version_check_result">Update_Recommended </p><script>alert(1)</script>)",
       true, true, false},
      {200, R"(<p id="version_check_result">error</p>)", true, true, false},
      {200, R"(<p id="version_check_result">latest</p>)", false, true, false},
      {200, R"(<p>no verdict</p>)", true, true, true},
      {500, "broken", true, false, true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.body);
    service.Reply(entry.status, entry.body);
    // The rows are judged by the recorded calls, so those of the row before have to go first.
    host_.calls.clear();
    CVersionCheckHandle* handle = Open();
    ASSERT_TRUE(handle);
    const std::string window = WindowOf(handle);
    // The verdict "init" on the local page is what makes the window ask the service.
    LoadWithVerdict(handle, "init");
    // The reply arrives at no fixed time, so the loop runs until one of the possible outcomes is
    // seen: the window closed, the reply shown, or the page moved on.
    ASSERT_TRUE(PumpUntil([&] {
      return !IsOpen() || !host_.CallsOf("ShowReply").empty() ||
             !host_.CallsOf(kShimNavigate).empty();
    }));
    // The wait may end at the first sign, such as ShowReply, while the closing or the move to the
    // error page is still posted.
    RunPostedCalls();
    EXPECT_EQ(IsOpen(), entry.stays);
    const std::vector<std::string> shown = host_.CallsOf("ShowReply");
    EXPECT_EQ(!shown.empty(), entry.shown);
    if (!shown.empty()) {
      EXPECT_EQ(shown[0], entry.body) << "the reply is shown as it came";
    }
    EXPECT_EQ(!host_.CallsOf(kShimNavigate).empty(), entry.errorPage);
    if (entry.status != 200) {
      // The error page says what failed.
      LoadWithVerdict(handle, "error");
      const std::vector<std::string> failures = host_.CallsOf("ShowFailure");
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_FALSE(failures[0].empty());
      EXPECT_TRUE(IsOpen());
    }
    SetGlobalObject(CVersionCheckHandle::ClassKey(), DaValue());
  }
}

TEST(PageWindowSession, OnlyFilesInsideTheSkinFoldersArePages) {
  PageWindowSession session;
  session.Start({"/opt/q/skins/blue", "/opt/q/skins/default"});
  // An empty page name means the path is refused. A match needs a whole folder name, so "default2"
  // does not count as "default". A path that climbs out with "..", the bare folder and a relative
  // name are refused as well. Folders below a skin keep their relative path, as in "sub/page.htm".
  const struct {
    const char* path;
    const char* page;
  } cases[] = {
      {"/opt/q/skins/blue/about.htm", "about.htm"},
      {"/opt/q/skins/default/sub/page.htm", "sub/page.htm"},
      {"/opt/q/skins/default2/about.htm", ""},
      {"/opt/q/skins/default/../secret.htm", ""},
      {"/opt/q/skins/default/", ""},
      {"/etc/passwd", ""},
      {"about.htm", ""},
  };
  for (const auto& entry : cases) EXPECT_EQ(session.PageOf(entry.path), entry.page) << entry.path;
}

TEST_F(WindowHandleTest, TheMenuBarAndItsDropDownsAreBuiltByKey) {
  // The classes are compared in order, separators included. The menu bar is six entries of one and
  // the same class, so for it only the number and the class are checked.
  const struct {
    CID key;
    std::vector<CID> classes;
  } cases[] = {
      {MENU_PROFILE_WINDOW, std::vector<CID>(6, CUserCommandMenuItem::ClassKey())},
      {MENU_HELP_POPUP,
       {CMenuItemHelpTopics::ClassKey(), CMenuItemOnlineFAQ::ClassKey(),
        CMenuItemSeparator::ClassKey(), CMenuItemNewVersionCheck::ClassKey(),
        CMenuItemGoToHomePage::ClassKey(), CMenuItemContactSupport::ClassKey(),
        CMenuItemSeparator::ClassKey(), CMenuItemAbout::ClassKey()}},
      {NullCID, {}},
  };
  CCreateMenuItemByObject builder;
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.key.ToString());
    CTTPtr<CMenuItemPopup> items(CreateObjectByClassKey(CMenuItemPopup::ClassKey()));
    // The result says whether the key names a menu. For NullCID it is false and the list stays
    // empty.
    EXPECT_EQ(builder.CreateMenuByKey(CWPtr(), entry.key, nullptr, nullptr, *items.Peek()),
              !entry.classes.empty());
    std::vector<CID> classes;
    for (const auto& item : items.Peek()->m_Items) classes.push_back(item.Peek()->GetClassKey());
    EXPECT_EQ(classes, entry.classes);
  }
}

TEST_F(WindowHandleTest, TheToolbarItemsOfTheViewMenuFollowTheSetting) {
  CIntOptionNode* show = settings_.Peek()->ShowToolBarInProfile.Peek();
  show->SetIntValue(0);
  CMenuItemShowToolbar hidden;
  CMenuItemShowToolbar large;
  // Initialize() compares the item's own mode with the present setting, so the setting must be in
  // place before it: with 0 stored, the hidden entry gets the mark.
  hidden.Initialize(CMenuItemShowToolbar::kHidden, CID("option_not_visible_toolbar"));
  large.Initialize(CMenuItemShowToolbar::kLargeIcons, CID("option_toolbar_large_icon"));
  EXPECT_EQ(hidden.m_nCheckedMenuItem, 1);
  EXPECT_EQ(large.m_nCheckedMenuItem, 0);
  CMenuItemCustomizeToolbar customise;
  // There is nothing to customise while the toolbar is hidden; choosing large icons enables the
  // same item without setting it up again.
  EXPECT_EQ(customise.IsEnabled(), 0);
  large.ExecuteImpl();
  EXPECT_EQ(show->IntValue(), CMenuItemShowToolbar::kLargeIcons);
  EXPECT_EQ(customise.IsEnabled(), 1);
  int customised = 0;
  // The callback holds a reference to a local counter, so it has to be taken out again before the
  // test ends.
  InstallToolbarCustomiser([&] { ++customised; });
  customise.ExecuteImpl();
  InstallToolbarCustomiser(nullptr);
  EXPECT_EQ(customised, 1);
  hidden.ExecuteImpl();
  EXPECT_EQ(show->IntValue(), CMenuItemShowToolbar::kHidden);
}

TEST_F(WindowHandleTest, AContextMenuReplacesTheOneBeforeAndCarriesOutTheChoice) {
  CTTPtr<CTestPageHandle> handle = Created();
  host_.Load(WindowOf(handle.Peek()));
  ScriptCallOutcome chosen;
  chosen.result = 0;  // closed without a choice
  host_.answers[std::string(kShimPopupMenu)] = chosen;
  const CSPtr object(new CStdFunc());

  ASSERT_TRUE(ShowContextMenuForObject(handle.Peek(), MENU_VIEW_POPUP, object.Get(), nullptr));
  // Holding the first menu here keeps it alive after the second replaces it, so its serial can
  // still be read further down.
  const DaValue first = LookupGlobalObject(C_CWinMenu_Popup);
  ASSERT_TRUE(first.IsObject());
  // The help menu has six entries besides its two separators; with numbers from 10000 the sixth is
  // 10005.
  chosen.result = 10005;  // the last entry, About
  host_.answers[std::string(kShimPopupMenu)] = chosen;
  ASSERT_TRUE(ShowContextMenuForObject(handle.Peek(), MENU_HELP_POPUP, object.Get(), nullptr));
  // The about entry was chosen; the menu that ran its command is cleared.
  EXPECT_TRUE(LookupGlobalObject(CAboutHandle::ClassKey()).IsObject());
  EXPECT_FALSE(LookupGlobalObject(C_CWinMenu_Popup).IsObject());
  EXPECT_EQ(host_.CallsOf(kShimPopupMenu).size(), 2u);
  // Closing the window the choice opened means the check below can find one only if the late
  // command had been carried out.
  SetGlobalObject(CAboutHandle::ClassKey(), DaValue());
  // A late command of the menu that was replaced finds nothing to run.
  RunPopupMenuCommand(10005, static_cast<CWinMenu*>(first.GetPtr())->Serial());
  // The command number would be valid for the help menu, but the serial belongs to the replaced
  // menu, so nothing is run.
  EXPECT_FALSE(LookupGlobalObject(CAboutHandle::ClassKey()).IsObject());

  // The object's own items are not built yet: the page shows no menu for it.
  DaValueList in, out;
  in.AddPair(PR_Def, DaValue(object));
  in.AddPair(PR_Sender, DaValue(NullCID));
  in.Add(M_ShowContextMenu);
  Invoke(handle.Peek(), in, out);
  // Still two: this request did not reach the page, and it leaves no menu in the global map
  // either.
  EXPECT_EQ(host_.CallsOf(kShimPopupMenu).size(), 2u);
  EXPECT_FALSE(LookupGlobalObject(C_CWinMenu_Popup).IsObject());
}

TEST_F(WindowHandleTest, AnEditEntryFollowsThePageOfItsViewAndOutlivesItsWindowHarmlessly) {
  CTTPtr<CTestPageHandle> handle = Created();
  const std::string window = WindowOf(handle.Peek());
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  // Three entries are built: one without a view, one with a view but command 0, and one with both.
  // Only the third can ever become enabled.
  ASSERT_TRUE(AppendHtmlViewMenuItem(*root.Peek(), nullptr, CMenuItemHtmlView::kCopy,
                                     NewStringObject("Copy")));
  ASSERT_TRUE(AppendHtmlViewMenuItem(*root.Peek(), handle->Frame()->m_pHtmlView, 0,
                                     NewStringObject("None")));
  ASSERT_TRUE(AppendHtmlViewMenuItem(*root.Peek(), handle->Frame()->m_pHtmlView,
                                     CMenuItemHtmlView::kCopy, NewStringObject("Copy")));
  // As long as no page is loaded all three are disabled, and ExecuteWhenAllowed() must not send
  // anything to the page.
  for (const CTTPtr<CMenuItemDescrBase>& item : root->m_Items) {
    EXPECT_EQ(item->IsEnabled(), 0) << item->Caption() << ": no page to ask yet";
    item->ExecuteWhenAllowed();
  }
  EXPECT_TRUE(host_.CallsOf("__quelvarEditCommand").empty());

  host_.Load(window);
  CMenuItemDescrBase& copy = *root->m_Items[2].Peek();
  // The page is loaded, but the host has no answer set for this function, and that counts as
  // disabled.
  EXPECT_EQ(copy.IsEnabled(), 0) << "the page gave no answer";
  ScriptCallOutcome enabled;
  enabled.result = 1;
  host_.answers["__quelvarEditCommand"] = enabled;
  EXPECT_EQ(root->m_Items[1]->IsEnabled(), 0) << "no command";
  EXPECT_EQ(copy.IsEnabled(), 1);
  host_.calls.clear();
  copy.ExecuteWhenAllowed();
  // ExecuteWhenAllowed() makes two calls: the first asks whether the command is enabled, the
  // second carries it out, marked by the integer 0.
  ASSERT_EQ(host_.calls.size(), 2u);
  EXPECT_EQ(host_.calls[1].texts, std::vector<std::string>{"copy"});
  EXPECT_EQ(host_.calls[1].integers, std::vector<int64_t>{0}) << "carried out, not asked";

  // The menu still holds its entries, so copy stays a valid reference, but the view it pointed to
  // has ended with the window.
  handle.Release();  // the window and its view end; the entry stays
  host_.calls.clear();
  EXPECT_EQ(copy.IsEnabled(), 0);
  // ExecuteImpl() goes past the enabled check, so the entry itself has to notice that its view is
  // gone.
  copy.ExecuteImpl();
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(WindowHandleTest, ThePageReachesItsWindowHandleThroughTheExternalObject) {
  CTTPtr<CTestPageHandle> handle = Created();
  // The page side's way into the window: the host passes a member call here just as a script using
  // the external object would.
  PageWindowEvents* events = host_.At(WindowOf(handle.Peek())).events;
  CPageSession::MemberCall call;
  call.window = WindowOf(handle.Peek());
  // Reuses the one call record and changes only the member name; the window stays the same.
  const auto text = [&](const std::string& member) {
    call.member = member;
    std::string answered;
    GetStringObjectText(events->OnMember(call).result, answered);
    return answered;
  };
  EXPECT_EQ(text("GetAppName"), CThreadGlobals::Instance().ApplicationName());
  // The handle's identity is given to the page as hex text, so it must match the ID registered for
  // this very handle.
  EXPECT_EQ(text("objID"), IDToHexText(CID(CThreadGlobals::Instance().FuncToID(handle.Peek()))));
  call.member = "NoSuchMember";
  const CPageSession::MemberOutcome unknown = events->OnMember(call);
  // An unknown member is answered with a code alone; the message stays empty.
  EXPECT_EQ(unknown.code, DISP_E_UNKNOWNNAME);
  EXPECT_TRUE(unknown.message.empty());
}

}  // namespace
}  // namespace qv
