/*
 * Checks the profile window against a recording page host: which page functions it calls, with
 * what arguments and in what order, and what calls with good or bad input change in the profile. A
 * test opens the window with Opened, or with Loaded when the page must have answered its
 * handshake, sends it keyed calls through Invoke and reads the recorded calls. Where an effect may
 * be posted instead of immediate, the loop is drained first. The later tests add messages to a job
 * and follow them to the page of a view and to the status bar.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/documents/ProfileDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnOperations.h"
#include "engine/solution/RunProgress.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/ScrollCollectionBar.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "storage/StorageKinds.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/NewObject.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallProfile.h"
#include "tests/support/TraceTestSupport.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/PageWindowHost.h"
#include "ui/external/ExternalKeys.h"
#include "ui/profile/ProfileFrame.h"
#include "ui/profile/ProfileGroupItemSelection.h"
#include "ui/profile/ProfileHandle.h"

namespace qv {
namespace {

// The page host of these tests: it records each page call with its
// arguments and answers "ClientGate" as the test says.
class RecordingPageHost final : public PageWindowHost {
 public:
  struct Call {
    std::string function;
    std::vector<DaValue> arguments;
    // A missing argument and one that holds no text both read as an empty string, so a test that
    // cares about the difference has to look at the arguments themselves.
    std::string Text(size_t index) const {
      std::string text;
      if (index < arguments.size()) GetStringObjectText(arguments[index], text);
      return text;
    }
  };

  // The host is installed for the whole process while this object lives, so two of them must not
  // overlap: the destructor of either would leave no host at all.
  RecordingPageHost() { InstallPageWindowHost(this); }
  ~RecordingPageHost() override { InstallPageWindowHost(nullptr); }

  std::string AddWindow(PageWindowEvents& events) override {
    // Window names count up from "1" and are not used again, so calls for a window that has been
    // removed cannot reach a later one.
    const std::string window = std::to_string(++last_);
    // The host keeps a bare pointer to the window's events; it has to stay valid until
    // RemoveWindow takes it out.
    windows_[window] = &events;
    return window;
  }
  void RemoveWindow(const std::string& window) override {
    windows_.erase(window);
    loaded_.erase(window);
  }
  HRESULT OpenWindow(const std::string&, const std::string& pagePath,
                     const std::optional<PagePlacement>&) override {
    opened.push_back(pagePath);
    return S_OK;
  }
  bool IsLoaded(const std::string& window) const override { return loaded_.contains(window); }
  ScriptCallOutcome CallScript(const std::string&, std::string_view function,
                               const std::vector<DaValue>& arguments, bool) override {
    calls.push_back({std::string(function), arguments});
    // The call is already recorded when the hook runs, so the hook sees it in the list. The hook
    // is emptied before it is run, which keeps a page call made from inside it from starting it
    // again.
    if (whileWaiting) std::exchange(whileWaiting, nullptr)(function);
    ScriptCallOutcome outcome;
    // A "ClientGate" call without arguments is the handshake. With an argument the same function
    // carries an event, and that gets an empty outcome like the other calls.
    if (function == kClientGate && arguments.empty() && handshake) outcome.result = *handshake;
    return outcome;
  }
  std::optional<PagePlacement> ReportedPlacement(const std::string&) const override {
    return std::nullopt;
  }

  void Load(const std::string& window) {
    // The window counts as loaded before it is told, so a handler that asks IsLoaded gets the
    // right answer.
    loaded_.insert(window);
    windows_.at(window)->OnPageLoaded();
  }
  void Gone(const std::string& window) {
    // The page stops counting as loaded before the window hears of it. The entry itself stays
    // until the window calls RemoveWindow, which is how a test can see whether the window has
    // ended.
    loaded_.erase(window);
    windows_.at(window)->OnPageGone();
  }
  bool Has(const std::string& window) const { return windows_.contains(window); }

  std::vector<std::string> opened;
  std::vector<Call> calls;
  std::optional<DaValue> handshake;  // what the page's "ClientGate" answers
  // Runs while a call waits for the page, as the loop runs work then.
  std::function<void(std::string_view function)> whileWaiting;

 private:
  uint64_t last_ = 0;
  std::map<std::string, PageWindowEvents*> windows_;
  std::set<std::string> loaded_;
};

// Runs what the loop holds now: every call posted before this one.
void RunWhatTheLoopHolds() {
  bool reached = false;
  // The marker is posted behind the work already waiting, so once it has run that work is done.
  // Calls posted by that work may come after the marker and need another round.
  CMessageLoop::Instance().Queue().PostCall([&] { reached = true; });
  ASSERT_TRUE(PumpUntil([&] { return reached; }));
}

// Holds a small profile in a scratch folder, the recording host and a count of the exits asked
// for. Opened gives a window whose page has not loaded; Loaded goes on through the load and the
// handshake and clears the record, so a test sees just the calls it causes itself.
class ProfileHandleTest : public ::testing::Test {
 protected:
  // Closing a window would end the application: the tests count it instead.
  void SetUp() override {
    // The callback holds this fixture's address, so TearDown has to take it out again before the
    // fixture ends.
    InstallProfileWindowExit([this] { ++exits_; });
    ASSERT_TRUE(profile_.Renew(folder_.Path()));
  }
  void TearDown() override { InstallProfileWindowExit(nullptr); }

  CTTPtr<CProfileHandle> Opened(CFunc* runner) {
    CTTPtr<CProfileHandle> handle(CreateObjectByClassKey(C_CProfileHandle));
    EXPECT_TRUE(handle.Peek());
    if (!handle.Peek()) return handle;
    // The runner is handed over before the window is created, so the window starts with its
    // profile. A null runner gives a window without one.
    Invoke1(handle.Peek(), M_SetSolutionDoProfileSync, PR_Def, DaValue::Weak(runner));
    InvokeNoParams(handle.Peek(), M_CreateCWnd);
    return handle;
  }
  // The window opened on the small profile with its page loaded; the page
  // answers the handshake with `handshake`.
  CTTPtr<CProfileHandle> Loaded(std::optional<DaValue> handshake) {
    // The answer has to be in place before the page loads, since the window asks for it while
    // loading or in the work drained afterwards. From then on PageVersionMajor is no longer 0,
    // even if the page gave no answer.
    host_.handshake = std::move(handshake);
    CTTPtr<CProfileHandle> handle = Opened(profile_.Runner());
    host_.Load(handle->Frame()->Window());
    RunWhatTheLoopHolds();
    host_.calls.clear();
    return handle;
  }
  CSlnDoAssocSync* Job(int index) {
    CSyncProfileDoc* document = profile_.Runner()->GetProfileDoc();
    // Index 0 is the head of the profile's job list and any other index its tail, so this reaches
    // the first and the last job and none between them.
    DaValue value = index == 0 ? document->GetHead() : document->GetTail();
    return dynamic_cast<CSlnDoAssocSync*>(value.GetPtr());
  }
  std::vector<std::string> Functions() const {
    std::vector<std::string> names;
    for (const auto& call : host_.calls) names.push_back(call.function);
    return names;
  }

  // Members are destroyed in reverse order: the page host is uninstalled first, then the profile
  // goes, and after it the scratch folder the profile was made in.
  test::StagedApplicationFolder stage_;
  test::ScratchFolder folder_;
  test::SmallProfile profile_;
  RecordingPageHost host_;
  int exits_ = 0;
};

const DaValue kNoAnswer;

constexpr CID M_SetBannerState("M_SetBannerState");
constexpr CID M_IsDeviceSupported("M_IsDeviceSupported");
constexpr CID M_BrowseButtonPressedForTree("M_BrowseButtonPressedForTree");
constexpr CID M_OpenButtonPressedForTree("M_OpenButtonPressedForTree");

TEST_F(ProfileHandleTest, TheWindowShowsTheSkinsProfilePage) {
  CTTPtr<CProfileHandle> handle = Opened(profile_.Runner());
  ASSERT_EQ(host_.opened.size(), 1u);
  EXPECT_TRUE(host_.opened[0].ends_with("/skins/default/profile.htm")) << host_.opened[0];
  // No page has loaded, so there has been no handshake and the version is still 0. That differs
  // from 1, which a loaded page without a usable answer gets.
  EXPECT_EQ(handle->PageVersionMajor(), 0);
}

// The major version picks the route. Version 1 gets the reorder as a call of a function by that
// name, and it is also assumed for no answer, a plain text, a number, or a version such as "2"
// without its second part. Version 2 gets the event as JSON text through "ClientGate". Version 3
// gets no call for the reorder. The pause goes out as a direct call in every case.
TEST_F(ProfileHandleTest, TheHandshakeAnswerDecidesHowEventsReachThePage) {
  const struct {
    const char* what;
    std::optional<DaValue> answer;
    int version;
    // What a reorder of the jobs sends, then a pause (a direct call, and the
    // progress bar, which shows the pause).
    std::vector<std::string> functions;
    std::string eventText;
  } cases[] = {
      {"no answer",
       std::nullopt,
       1,
       {"OnJobsReordered", "ExtPauseStatusChanged", "ExtUpdateProgressBar"},
       ""},
      {"a text that is no object",
       NewStringObject("2.0"),
       1,
       {"OnJobsReordered", "ExtPauseStatusChanged", "ExtUpdateProgressBar"},
       ""},
      {"a number",
       DaValue(int64_t{2}),
       1,
       {"OnJobsReordered", "ExtPauseStatusChanged", "ExtUpdateProgressBar"},
       ""},
      {"version 2.0",
       NewStringObject(R"({"ver":"2.0"})"),
       2,
       {"ClientGate", "ExtPauseStatusChanged", "ExtUpdateProgressBar"},
       R"({"m":"OnJobsReordered"})"},
      {"version 3.0",
       NewStringObject(R"({"ver":"3.0"})"),
       3,
       {"ExtPauseStatusChanged", "ExtUpdateProgressBar"},
       ""},
      {"a version of one number",
       NewStringObject(R"({"ver":"2"})"),
       1,
       {"OnJobsReordered", "ExtPauseStatusChanged", "ExtUpdateProgressBar"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTTPtr<CProfileHandle> handle = Loaded(c.answer);
    EXPECT_EQ(handle->PageVersionMajor(), c.version);
    InvokeNoParams(handle.Peek(), M_OnJobsReordered);
    Invoke1(handle.Peek(), M_OnPauseStatusChanged, PR_Def, DaValue(int64_t{1}));
    EXPECT_EQ(Functions(), c.functions);
    if (!c.eventText.empty()) {
      ASSERT_FALSE(host_.calls.empty());
      EXPECT_EQ(host_.calls[0].Text(0), c.eventText);
    }
    // Each pass opens a window of its own, so the page of this one goes before the next pass
    // begins.
    host_.Gone(handle->Frame()->Window());
  }
}

TEST_F(ProfileHandleTest, BeforeThePageHasLoadedVersionedCallsAreDropped) {
  CTTPtr<CProfileHandle> handle = Opened(profile_.Runner());
  // Whatever opening the window sent is wiped, so the check below speaks of the two events alone.
  host_.calls.clear();
  InvokeNoParams(handle.Peek(), M_OnJobsReordered);
  Invoke1(handle.Peek(), M_OnJobRenamed, PR_Def, DaValue(CSPtr(Job(0))));
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(ProfileHandleTest, AVersionOnePageGetsObjectIdsAndAVersionTwoPageTheJobsOwnIds) {
  CSlnDoAssocSync* job = Job(0);
  const CID objectId(CThreadGlobals::Instance().FuncToID(job));
  // The two IDs must differ, or the test could not tell which of them the page was given.
  ASSERT_NE(objectId, job->JobID());
  {
    CTTPtr<CProfileHandle> handle = Loaded(std::nullopt);
    Invoke1(handle.Peek(), M_OnJobRenamed, PR_Def, DaValue(CSPtr(job)));
    ASSERT_EQ(host_.calls.size(), 1u);
    EXPECT_EQ(host_.calls[0].function, "OnJobRenamed");
    ASSERT_EQ(host_.calls[0].arguments.size(), 1u);
    EXPECT_EQ(host_.calls[0].arguments[0].GetKey(), objectId);
    // The first window ends before the second is opened with another version; the job is the same
    // for both.
    host_.Gone(handle->Frame()->Window());
  }
  // The major part alone counts: "2.1" is treated as version 2, so the event travels as JSON with
  // the job's own ID as hexadecimal text.
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.1"})"));
  DaValueList event{PR_SyncAssoc, DaValue(CSPtr(job)), PR_Def, DaValue(int64_t{3}),
                    M_OnAssocStatusAttributeChange};
  DaValueList out;
  Invoke(handle.Peek(), event, out);
  ASSERT_EQ(host_.calls.size(), 1u);
  EXPECT_EQ(host_.calls[0].Text(0), R"({"m":"ExtOnStatusAttributeChanged","jobID":")" +
                                        IDToHexText(job->JobID()) + R"(","status":3})");
}

TEST_F(ProfileHandleTest, SeveritiesAreWordsForVersionTwoAndNumbersOtherwise) {
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  const struct {
    int64_t severity;
    const char* word;
  } cases[] = {{0, "info"},    {4999, "info"}, {5000, "warn"},
               {6999, "warn"}, {7000, "err"},  {9000, "err"}};
  for (const auto& c : cases) {
    std::string text;
    EXPECT_TRUE(GetStringObjectText(handle->GetPageSeverity(c.severity), text));
    EXPECT_EQ(text, c.word) << c.severity;
  }
  host_.Gone(handle->Frame()->Window());
  CTTPtr<CProfileHandle> older = Loaded(std::nullopt);
  // A version 1 page gets the severity back as the same number, not as a word.
  EXPECT_EQ(older->GetPageSeverity(5000).GetInt(), 5000);
}

TEST_F(ProfileHandleTest, WindowCommandsWithoutAProfileDoNothingAndTheFixedOnesStayAvailable) {
  // The window is created with a null runner, so a command finds no profile to work on.
  CTTPtr<CProfileHandle> handle = Opened(nullptr);
  for (const char* command : {"MENU_FILE_POPUP", "MENU_EDIT_POPUP", "MENU_VIEW_POPUP",
                              "MENU_ASSOCIATION_POPUP", "MENU_LANGUAGE_POPUP", "MENU_HELP_POPUP",
                              "COMMAND_REFRESH", "MENU_LANGUAGE", "MENU_SKIN"}) {
    const DaValue status = InvokeGet1(handle.Peek(), M_GetUserCommandStatus, DaValue(CID(command)));
    EXPECT_EQ(status.GetInt(), 1) << command;
  }
  const ScopedErrorContext context;
  // A command that needs a profile answers with a null value here, where the fixed commands above
  // answer 1. Neither this question nor the skin command below may raise an error.
  EXPECT_TRUE(InvokeGet1(handle.Peek(), M_GetUserCommandStatus, DaValue(CID("COMMAND_SYNCHRONIZE")))
                  .IsNotNull() == false);
  DaValueList in{PR_Def, DaValue(CID("MENU_SKIN")), PR_Value, NewStringObject("other"),
                 M_SetUserCommand};
  DaValueList out;
  Invoke(handle.Peek(), in, out);
  EXPECT_FALSE(context.HasError());
  std::string skin;
  GetStringObjectText(DaValue(GetAppSettings(false)->Skin->GetValue()), skin);
  // The command is ignored without a word, so the stored setting is what proves that the skin was
  // not changed.
  EXPECT_NE(skin, "other");
}

TEST_F(ProfileHandleTest, ACommandThatIsNoKeyIsAGeneralError) {
  CTTPtr<CProfileHandle> handle = Opened(profile_.Runner());
  // Null, a number and a text are tried. The text reads like a command name, yet it is refused
  // too: a command has to arrive as a key.
  for (const DaValue& command : std::vector<DaValue>{DaValue(), DaValue(int64_t{5}),
                                                     DaValue(NewStringObject("COMMAND_X"))}) {
    // A context for each pass keeps the error of one value from being counted for the next.
    const ScopedErrorContext context;
    DaValueList in{PR_Def, command, M_SetUserCommand}, out;
    Invoke(handle.Peek(), in, out);
    EXPECT_TRUE(context.HasError());
  }
}

TEST_F(ProfileHandleTest, ALanguageOrSkinCommandWithoutItsValueSaysWhichIsMissing) {
  CTTPtr<CProfileHandle> handle = Opened(profile_.Runner());
  for (const char* command : {"MENU_LANGUAGE", "MENU_SKIN"}) {
    const ScopedErrorContext context;
    // The command key is valid, but the pair that would carry the language or skin is left out.
    Invoke1(handle.Peek(), M_SetUserCommand, PR_Def, DaValue(CID(command)));
    const std::vector<std::string> texts = ErrorTextsOf(context.Context()->Error());
    ASSERT_FALSE(texts.empty());
    // The command's own name stands in the message as the missing parameter, so the two commands
    // can be told apart by it.
    EXPECT_EQ(texts[0], std::string("Parameter ") + command + " is not supplied");
  }
}

TEST_F(ProfileHandleTest, ClosingTheWindowEmptiesItsEntryInTheRegistryAndLaterEventsSendNothing) {
  CTTPtr<CAllProfileWnds> windows(CreateObjectByClassKey(CAllProfileWnds::ClassKey()));
  // The registry of profile windows is published under its class key, where other code can look it
  // up. The test has to empty that entry again at its end.
  SetGlobalObject(CAllProfileWnds::ClassKey(), DaValue(CSPtr(windows.Peek())));
  InvokeDef(windows.Peek(), M_AddProfile, DaValue(CSPtr(profile_.Runner())));
  // The window is opened through the registry and not through Loaded, so the handshake answer is
  // set here, before the page loads.
  host_.handshake = NewStringObject(R"({"ver":"2.0"})");
  ASSERT_TRUE(windows->ShowProfile());
  CSPtr shown;
  ASSERT_TRUE(windows->isProfileExist(shown));
  // This reference keeps the window object alive after the registry has let go of it, which is
  // what allows an event to be sent to a window that has ended.
  CTTPtr<CProfileHandle> handle(shown.Get());
  ASSERT_TRUE(handle.Peek());
  const std::string window = handle->Frame()->Window();
  host_.Load(window);
  RunWhatTheLoopHolds();
  host_.Gone(window);
  // The loop is drained before the checks, so the work that the page's going left posted has been
  // done.
  RunWhatTheLoopHolds();
  // An idle profile ends with its window.
  EXPECT_EQ(exits_, 1);
  CSPtr after;
  EXPECT_FALSE(windows->isProfileExist(after));
  EXPECT_FALSE(host_.Has(window));
  host_.calls.clear();
  // The object still exists but its page is gone: the event has to be dropped, not sent to the
  // host.
  InvokeNoParams(handle.Peek(), M_OnJobsReordered);
  EXPECT_TRUE(host_.calls.empty());
  SetGlobalObject(CAllProfileWnds::ClassKey(), DaValue());
}

TEST_F(ProfileHandleTest, SelectingByAStaleOrForgedIdReportsAndChangesNothing) {
  CTTPtr<CProfileHandle> handle = Opened(profile_.Runner());
  CSlnDoProfileSync* runner = profile_.Runner();
  // The first job is made active to begin with, so a wrong ID that still changed the selection
  // would show up.
  ASSERT_TRUE(runner->SetActiveAssociationByDefault(Job(0)));

  // A second profile with a job of its own supplies an ID that does belong to a live job, just not
  // to one in this window's profile.
  CTTPtr<CSlnDoProfileSync> other(CreateObjectByClassKey(CSlnDoProfileSync::ClassKey()));
  CTTPtr<CSyncProfileDoc> otherDocument(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  other->SetProfileDoc(otherDocument.Peek());
  CTTPtr<CSlnDoAssocSync> foreign = other->CreateNewAssociation();
  ASSERT_TRUE(foreign.Peek());
  otherDocument->AddTail(DaValue(CSPtr(foreign.Peek())));

  const auto hex = [](CFunc* object) {
    return IDToHexText(CID(CThreadGlobals::Instance().FuncToID(object)));
  };
  const struct {
    const char* what;
    DaValue id;
  } forged[] = {
      {"an ID of no object", NewStringObject(std::string(32, '7'))},
      {"an ID of 31 digits", NewStringObject(hex(Job(1)).substr(1))},
      {"the object ID of the runner", NewStringObject(hex(runner))},
      {"a job of another profile", NewStringObject(hex(foreign.Peek()))},
      {"a number", DaValue(int64_t{1})},
  };
  for (const auto& c : forged) {
    SCOPED_TRACE(c.what);
    const ScopedErrorContext context;
    Invoke1(handle.Peek(), M_SelectAssoc, PR_Def, c.id);
    EXPECT_TRUE(context.HasError());
    // The error alone would not be enough: the active job is compared as well, to show that the
    // refused call left it in place.
    EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), Job(0));
  }
  const ScopedErrorContext context;
  // The same form of ID succeeds for a job of this profile, so the refusals above come from what
  // the IDs name and not from how they are passed.
  Invoke1(handle.Peek(), M_SelectAssoc, PR_Def, NewStringObject(hex(Job(1))));
  EXPECT_FALSE(context.HasError());
  EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), Job(1));
  EXPECT_EQ(InvokeGet(handle.Peek(), M_GetSelectedAssoc).GetPtr(), Job(1));
}

TEST_F(ProfileHandleTest, TheSelectedJobsProgressReachesThePageUnderTheObjectIdThePageHolds) {
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  const auto id = [](CFunc* object) { return CID(CThreadGlobals::Instance().FuncToID(object)); };
  // The page selects the first job, then the second: only the second is heard.
  for (CSlnDoAssocSync* job : {Job(0), Job(1)})
    Invoke1(handle.Peek(), M_SelectAssoc, PR_Def, NewStringObject(IDToHexText(id(job))));
  host_.calls.clear();
  Job(0)->OnProgressStateChanged();
  EXPECT_TRUE(host_.calls.empty());
  Job(1)->OnProgressStateChanged();
  ASSERT_EQ(Functions(), std::vector<std::string>{"ExtUpdateProgressBar"});
  const std::vector<DaValue>& arguments = host_.calls[0].arguments;
  ASSERT_EQ(arguments.size(), 3u);
  // Progress names the job by its object ID even though the page is version 2; the status event,
  // by contrast, gives such a page the job's own ID.
  EXPECT_EQ(arguments[0].GetKey(), id(Job(1)));
  EXPECT_EQ(arguments[1].GetInt(), 0);
  EXPECT_EQ(arguments[2].GetInt(), 0);
}

// The size is divided by 1024 until it fits a unit, and the tenth is cut, not rounded. 1535 bytes
// are 1.499 kB and show as 1.4; one byte less than 1 MB stays "1023.9 kB". TB is the last unit, so
// 2^50 bytes read "1024.0 TB". Zero gives an empty text, and plain bytes have no tenth.
TEST(ProfileSizeText, SizesShowTheirUnitWithTheTenthCutOff) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.0 kB"},
      {1535, "1.4 kB"},
      {1536, "1.5 kB"},
      {(uint64_t{1} << 20) - 1, "1023.9 kB"},
      {uint64_t{1} << 20, "1.0 MB"},
      {(uint64_t{5} << 30) + (uint64_t{1} << 29), "5.5 GB"},
      {uint64_t{1} << 40, "1.0 TB"},
      {uint64_t{1} << 50, "1024.0 TB"},
      {UINT64_MAX, "16777215.9 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeWithUnit(c.bytes), c.text) << c.bytes;
}

// 200 seconds are 3 minutes and 20 seconds; 7500 are 2 hours and 5 minutes. From an hour on the
// seconds are cut, so 100 h 1 min 1 s loses its last second. Hours do not turn into days, and the
// smaller unit is shown even when it is 0.
TEST(ProfileDurationText, ATimeLeftShowsItsTwoLargestUnits) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "0 s"}, {59, "59 s"}, {60, "1 min 0 s"}, {200, "3 min 20 s"}, {3599, "59 min 59 s"},
               {3600, "1 h 0 min"}, {7500, "2 h 5 min"}, {100 * 3600 + 61, "100 h 1 min"}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

constexpr CID M_GetWaitingQuestion("M_GetWaitingQuestion");
constexpr CID M_GetProgressExpectedTime("M_GetProgressExpectedTime");

TEST_F(ProfileHandleTest, TheQuestionARunWaitsForIsNamedForItsJobOnly) {
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  const auto asked = [&](const DaValue& id) {
    return InvokeGet1(handle.Peek(), M_GetWaitingQuestion, id).GetPtr();
  };
  // The question is looked up by the job's own ID, not by the object ID that SelectAssoc takes.
  const auto idOf = [](CSlnDoAssocSync* job) { return NewStringObject(IDToHexText(job->JobID())); };
  ScopedErrorContext context;
  EXPECT_EQ(asked(idOf(Job(1))), nullptr) << "no run, no question";
  CTTPtr<CUserMessage> question = MakeNewObject<CUserMessage>();
  // A session ID and a warning message on the job stand in for a run that has stopped to ask.
  Job(1)->m_CurSessionID = CID("S:asking");
  Job(1)->m_SubstantialDifferenceWarningPtr = CSPtr(question.Peek());
  EXPECT_EQ(asked(idOf(Job(1))), question.Peek());
  EXPECT_EQ(asked(idOf(Job(0))), nullptr);
  // A text that names no job is answered with nothing and raises no error, unlike an ID that is
  // not a text at all.
  EXPECT_EQ(asked(NewStringObject("no such job")), nullptr);
  EXPECT_FALSE(context.HasError());
  // The run is over: nothing waits any more.
  Job(1)->m_CurSessionID = NullCID;
  // The message is still attached to the job at this point: the missing session alone makes the
  // window stop naming it.
  EXPECT_EQ(asked(idOf(Job(1))), nullptr);
  Job(1)->m_SubstantialDifferenceWarningPtr.Release();
  asked(DaValue(int64_t{1}));
  EXPECT_TRUE(context.HasError()) << "an ID must be a text";
}

// The clock is a plain function, so the time it returns lives in a global that the test moves
// forward by hand. No real time passes, which keeps the estimate exact.
uint64_t g_progressNow = 0;
uint64_t ProgressClock() { return g_progressNow; }

TEST_F(ProfileHandleTest, TheTimeLeftAndTheRateAreToldWhileTheSelectedJobCopiesOnceThereIsAnEstimate) {
  test::EnglishTexts english;
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  // No job has been selected in this window, so it answers for the first one.
  CSlnDoAssocSync* job = Job(0);
  const auto told = [&] {
    std::string text;
    GetStringObjectText(InvokeGet(handle.Peek(), M_GetProgressExpectedTime), text);
    return text;
  };
  // The clock counts in ticks of 100 nanoseconds, ten million to the second.
  constexpr uint64_t kSecond = 10'000'000;
  g_progressNow = 1000 * kSecond;
  job->m_RunProgress = qv::job::RunProgress(ProgressClock);
  job->m_RunProgress.Start();
  job->m_nTotalBytes = 100 * 1024 * 1024;
  g_progressNow += 4 * kSecond;
  job->m_RunProgress.OnDoneBytes(20 * 1024 * 1024);
  // There are figures enough for an estimate by now, but nothing is told until the job is marked
  // as executing.
  EXPECT_EQ(told(), "") << "the job does not copy";
  job->SetStatusAttribute(qv::IJob::kAttributeExecuting, 1);
  // 20 MB in 4 seconds is 5 MB a second; the remaining 80 of 100 MB then take 16 seconds.
  EXPECT_EQ(told(), "16 s left at 5.0 MB/s");
  // Right after a start there is no estimate to tell.
  job->m_RunProgress.Start();
  EXPECT_EQ(told(), "");
  job->SetStatusAttribute(qv::IJob::kAttributeExecuting, 0);
}

TEST_F(ProfileHandleTest, BringingTheWindowForwardAsksItsPageOnceItHasLoaded) {
  CTTPtr<CProfileHandle> handle = Opened(profile_.Runner());
  InvokeNoParams(handle.Peek(), M_BringCWndToTop);
  // The page has not loaded, so the request makes no call to it.
  EXPECT_TRUE(host_.calls.empty());
  host_.Load(handle->Frame()->Window());
  RunWhatTheLoopHolds();
  // Loading made calls of its own. They are cleared, so the single raise below belongs to the
  // second request.
  host_.calls.clear();
  InvokeNoParams(handle.Peek(), M_BringCWndToTop);
  RunWhatTheLoopHolds();
  EXPECT_EQ(Functions(), std::vector<std::string>{std::string(kShimRaise)});
}

TEST_F(ProfileHandleTest, TheBannerStateIsStoredOnceAndASwitchedOffBannerIsHidden) {
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  ASSERT_TRUE(settings.Peek());
  CIntOptionNode* banner = settings->ShowBanner.Peek();
  // The banner setting is remembered as text and put back at the end, so the change does not stay
  // in the settings.
  const std::string before = banner->ValueText();
  // The setting starts at 1 so that the first case is a real change. What this assignment sends is
  // drained and cleared before the cases run.
  banner->SetValue("1");
  RunWhatTheLoopHolds();
  host_.calls.clear();
  const struct {
    const char* what;
    DaValue state;
    bool error;
    int64_t stored;
    std::vector<std::string> functions;
  } cases[] = {
      {"off", DaValue(int64_t{0}), false, 0, {"ClientGate"}},
      {"off again: unchanged", DaValue(int64_t{0}), false, 0, {}},
      {"a text", NewStringObject("1"), true, 0, {}},
      {"nothing", DaValue(), true, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host_.calls.clear();
    const ScopedErrorContext context;
    Invoke1(handle.Peek(), M_SetBannerState, PR_Def, c.state);
    RunWhatTheLoopHolds();
    EXPECT_EQ(context.HasError(), c.error);
    EXPECT_EQ(banner->IntValue(), c.stored);
    EXPECT_EQ(Functions(), c.functions);
    if (!c.functions.empty()) {
      EXPECT_EQ(host_.calls[0].Text(0), R"({"m":"ExtChangeBannerState","status":0})");
    }
  }
  // Switched on, the whole page is drawn anew, the banner with it.
  host_.calls.clear();
  Invoke1(handle.Peek(), M_SetBannerState, PR_Def, DaValue(int64_t{1}));
  RunWhatTheLoopHolds();
  EXPECT_EQ(banner->IntValue(), 1);
  const std::vector<std::string> refreshed = Functions();
  // Switching on goes another way than switching off: no banner event passes through "ClientGate",
  // because the redraw covers it.
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "ClientGate"), 0);
  banner->SetValue(before);
}

TEST_F(ProfileHandleTest, ADeviceKindIsOfferedOnlyWhenSupportedAndNotExcluded) {
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  const auto supported = [&](DaValue kind, bool& error) {
    // Each question gets a context of its own, so an earlier error does not colour a later answer.
    // An answer that is no integer is returned as -1, which keeps it apart from a plain 0 for "not
    // supported".
    const ScopedErrorContext context;
    const DaValue answer = InvokeGet1(handle.Peek(), M_IsDeviceSupported, kind);
    error = context.HasError();
    return answer.IsInteger() ? answer.GetInt() : -1;
  };
  bool error = false;
  // Without the administered settings nothing can be said.
  EXPECT_EQ(supported(DaValue(int64_t{3}), error), -1);
  EXPECT_TRUE(error);
  CSPtr admin = CreateObjectByClassKey(CAdminSettings::ClassKey());
  // The settings are published only now, because the question above needed them absent. The entry
  // shares its object with the pointer, so changes made through that pointer count for later
  // questions.
  test::ScopedGlobalObject entry(CAdminSettings::ClassKey(), admin.Get());
  const struct {
    const char* what;
    DaValue kind;
    int64_t answer;
    bool error;
  } cases[] = {
      {"a local drive", DaValue(int64_t{3}), 1, false},
      {"a start-up drive", DaValue(int64_t{2}), 1, false},
      {"a kind no folder lies on", DaValue(int64_t{9}), 0, false},
      {"another such kind", DaValue(int64_t{17}), 0, false},
      {"a kind of no storage", DaValue(int64_t{-5}), 0, false},
      {"a text", NewStringObject("3"), -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(supported(c.kind, error), c.answer);
    EXPECT_EQ(error, c.error);
  }
  // The allowed kinds are a bit mask with one bit for each type of storage, not for each device
  // kind. Clearing the bit that kind 3 maps to excludes every kind that maps to the same type.
  static_cast<CAdminSettings*>(admin.Get())->m_nAllowedDeviceKinds &=
      ~(int64_t{1} << DeviceKindToExplicitType(3));
  EXPECT_EQ(supported(DaValue(int64_t{3}), error), 0);
  // An excluded kind is an ordinary answer of 0, not an error.
  EXPECT_FALSE(error);
  // The start-up drive is the same type of storage: excluded with it.
  EXPECT_EQ(supported(DaValue(int64_t{2}), error), 0);
}

TEST_F(ProfileHandleTest, AGroupSelectionRedrawsEachCollectedViewOnceAtItsEnd) {
  // A window that came and went leaves no selection that redraws nothing.
  {
    CTTPtr<CProfileHandle> earlier = Loaded(NewStringObject(R"({"ver":"2.0"})"));
    host_.Gone(earlier->Frame()->Window());
  }
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  // The selection object is found through its global entry, as the second window left it. The
  // first window's end must not have spoiled that entry.
  auto* selection =
      dynamic_cast<CProfileGroupItemSelection*>(LookupGlobalObject(C_CGroupItemSelection).GetPtr());
  ASSERT_TRUE(selection);
  const CID first("first view key 1"), second("second view key2");
  InvokeNoParams(selection, M_StartSelection);
  EXPECT_TRUE(selection->IsActive());
  // Five requests name two views. They are collected without a call to the page, and the stop
  // sends one redraw for each of the two.
  for (const CID& view : {first, second, first, first, second}) selection->Collect(view);
  EXPECT_TRUE(host_.calls.empty());
  InvokeNoParams(selection, M_StopSelection);
  EXPECT_FALSE(selection->IsActive());
  std::vector<CID> redrawn;
  for (const auto& call : host_.calls) {
    EXPECT_EQ(call.function, "ExtRedrawCollection");
    if (!call.arguments.empty() && call.arguments[0].IsKey())
      redrawn.push_back(call.arguments[0].GetKey());
  }
  ASSERT_EQ(redrawn.size(), 2u);
  // Each view is counted instead of comparing the list, so the test does not depend on the order
  // of the redraws.
  EXPECT_EQ(std::count(redrawn.begin(), redrawn.end(), first), 1);
  EXPECT_EQ(std::count(redrawn.begin(), redrawn.end(), second), 1);
  // The next selection starts empty.
  host_.calls.clear();
  InvokeNoParams(selection, M_StartSelection);
  InvokeNoParams(selection, M_StopSelection);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(ProfileHandleTest, ForgedTreeIdsOfTheFolderButtonsReportAndChangeNothing) {
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  // These buttons take the ID as a key, so a text of 32 digits fails by its type alone. The last
  // two IDs belong to live objects of the wrong kind, which shows that finding an object is not
  // enough.
  const struct {
    const char* what;
    DaValue id;
  } forged[] = {
      {"no ID", DaValue()},
      {"a text", NewStringObject("00000000000000000000000000000000")},
      {"an ID of no object", DaValue(CID("no object at all"))},
      {"the ID of a job, not a tree", DaValue(CID(CThreadGlobals::Instance().FuncToID(Job(0))))},
      {"the ID of the window", DaValue(CID(CThreadGlobals::Instance().FuncToID(handle.Peek())))},
  };
  for (const CID& method : {M_BrowseButtonPressedForTree, M_OpenButtonPressedForTree}) {
    for (const auto& c : forged) {
      SCOPED_TRACE(c.what);
      host_.calls.clear();
      const ScopedErrorContext context;
      Invoke1(handle.Peek(), method, PR_Def, c.id);
      EXPECT_TRUE(context.HasError());
      EXPECT_TRUE(host_.calls.empty());
    }
  }
}

TEST_F(ProfileHandleTest, AnEventWhileThePageIsCalledReachesThePageAtOnceAndInItsOrder) {
  CTTPtr<CProfileHandle> handle = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  // The jobs are reordered while the page takes the pause: the page hears of
  // it inside that call, before the call has returned.
  std::vector<std::string> during;
  // The hook runs inside the host's CallScript, after the pause call was recorded and before it
  // returns. That is the moment at which an event could be held back or put in the wrong place.
  host_.whileWaiting = [&](std::string_view function) {
    EXPECT_EQ(function, "ExtPauseStatusChanged");
    InvokeNoParams(handle.Peek(), M_OnJobsReordered);
    during = Functions();
  };
  Invoke1(handle.Peek(), M_OnPauseStatusChanged, PR_Def, DaValue(int64_t{1}));
  // Both calls are already recorded at this point, so the reorder was not left for the loop. The
  // progress bar follows once the pause call has returned.
  EXPECT_EQ(during, (std::vector<std::string>{"ExtPauseStatusChanged", "ClientGate"}));
  RunWhatTheLoopHolds();
  EXPECT_EQ(Functions(), (std::vector<std::string>{"ExtPauseStatusChanged", "ClientGate",
                                                   "ExtUpdateProgressBar"}));
}

// Items the messages stand for, known by name alone: the order of a view
// sorted by name.
class NamedItems final : public IMessageItemQueries {
 public:
  // Installing this object hands back the queries used before, and the destructor restores them. A
  // copy would restore them a second time, possibly while the first is still in use, so copying is
  // ruled out.
  NamedItems() : previous_(SetMessageItemQueries(this)) {}
  ~NamedItems() override { SetMessageItemQueries(previous_); }
  NamedItems(const NamedItems&) = delete;
  NamedItems& operator=(const NamedItems&) = delete;

  // A message of the job standing for a new item of that name.
  CTTPtr<CUserMessage> Message(CFunc* job, const std::string& name) {
    // The list owns the items, because a message refers to its item weakly. The names are looked
    // up by the item's address, which stays unique while the item is held here.
    items_.push_back(CreateObjectByClassKey(CUnivMap::ClassKey()));
    names_[items_.back().Get()] = name;
    CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
    Invoke1(message.Peek(), M_AddError, EATTR_MSG_TXT, test::StringValue(name.c_str()));
    message->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(job));
    message->LSet(m_SolutionWPtr, DaValue::Weak(items_.back().Get()));
    return message;
  }

  bool NameFromRoot(CFunc* item, std::string& name) override {
    // An unknown item is reported as having no name, not as having an empty one. The other queries
    // find nothing, so the name alone can affect the order.
    const auto found = names_.find(item);
    if (found == names_.end()) return false;
    name = found->second;
    return true;
  }
  bool CharacteristicsInTree(CFunc*, CFunc*, ItemCharacteristicsFacts&) override { return false; }
  CSPtr FindCriterion(CFunc*) override { return CSPtr(); }
  bool MatchesFilterDefinition(CFunc*, CFunc*) override { return false; }

 private:
  IMessageItemQueries* previous_;
  std::vector<CSPtr> items_;
  std::map<CFunc*, std::string> names_;
};

std::string MessageText(const DaValue& message) {
  std::string text;
  GetStringObjectText(InvokeGet(message.GetPtr(), M_GetMessageText), text);
  return text;
}

// The "all" view of the selected job, two messages a page.
class ProfilePagingTest : public ProfileHandleTest {
 protected:
  // The page size is set to 2 before the window is loaded and before a view is opened, so the
  // views of these tests start with it. The base class goes first, since it prepares the profile
  // that the window needs.
  void SetUp() override {
    ProfileHandleTest::SetUp();
    CTTPtr<CAppSettings> settings = GetAppSettings(false);
    ASSERT_TRUE(settings.Peek());
    pageSize_ = settings->ItemsPerPage.Peek();
    ASSERT_TRUE(pageSize_);
    pageSizeBefore_ = pageSize_->IntValue();
    pageSize_->SetIntValue(2);
    // No job is selected: the window's selected job is the first.
    handle_ = Loaded(NewStringObject(R"({"ver":"2.0"})"));
  }
  void TearDown() override {
    // TearDown also runs when SetUp has stopped early, and then the option may never have been
    // found. Otherwise the old size is put back for the tests that follow.
    if (pageSize_) pageSize_->SetIntValue(static_cast<int32_t>(pageSizeBefore_));
    ProfileHandleTest::TearDown();
  }

  // Asks the window for the job's "all" collection and opens it, since a closed view keeps no
  // page. With sorting, the view orders its messages by name in ascending order; without it they
  // stay in the order in which they were added.
  CTTPtr<CUserMessagesOrderMap> OpenView(CSlnDoAssocSync* job, bool sorted) {
    DaValueList in{PR_SyncAssoc, DaValue::Weak(job), PR_CollectionType, NewStringObject("all"),
                   M_CreateUserMessageCollection};
    DaValueList out;
    Invoke(handle_.Peek(), in, out);
    CTTPtr<CUserMessagesOrderMap> view(out.LookupByKey(PR_Def).GetPtr());
    EXPECT_TRUE(view.Peek());
    if (!view.Peek()) return view;
    EXPECT_TRUE(view->SetCollectionState(true));
    if (sorted) {
      EXPECT_TRUE(view->CreateSortingCriterionByID(CID("CAscendingSortItemByName"),
                                                   view->GetDefaultSortingTree()));
    }
    return view;
  }
  void Add(CSlnDoAssocSync* job, const std::string& name) {
    // The message is kept under its name, so that Rows can later turn the ID in a page call back
    // into that name. Adding the same name again replaces the earlier message in this map.
    messages_[name] = items_.Message(job, name);
    job->m_UserMessagesPtr->AddUserMessage(CSPtr(messages_[name].Peek()), true);
  }
  void Remove(CSlnDoAssocSync* job, const std::string& name) {
    // Storing a null value under the message takes it out of the job's list. The map still holds
    // the message itself, so a removal call to the page can still be matched to its name.
    job->m_UserMessagesPtr->LSet(DaValue(messages_.at(name)), DaValue());
  }
  static std::vector<std::string> Marked(CUserMessagesOrderMap* view) {
    std::vector<std::string> names;
    for (Position position = view->GetFirstPosition(); position;) {
      const DaValue message = view->GetNextValue(position);
      // The scroll bar's marks say which messages are on the page. Walking the view gives them in
      // view order, whatever order they were marked in.
      if (view->GetScrollBar().Peek()->IsMarked(message)) names.push_back(MessageText(message));
    }
    return names;
  }
  // The rows the page was told of, as "<function> <message> [position]".
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const auto& call : host_.calls) {
      // Other calls, such as the counter refreshes, are passed over, so their number and timing do
      // not affect the comparison.
      if (call.function != "ExtAddNewMsg" && call.function != "ExtRemoveMsg") continue;
      std::string row = call.function;
      if (call.arguments.size() >= 2 && call.arguments[1].IsKey()) {
        for (const auto& [name, message] : messages_) {
          // The page is told of a message by its object ID. An ID that fits none of the added
          // messages puts no name in the row, and the comparison then fails.
          if (CID(CThreadGlobals::Instance().FuncToID(message.Peek())) == call.arguments[1].GetKey())
            row += " " + name;
        }
      }
      if (call.arguments.size() >= 3) row += " " + std::to_string(call.arguments[2].GetInt());
      rows.push_back(row);
    }
    return rows;
  }

  // Every message added is logged in the trace list.
  test::ScopedTraceMessages trace_;
  // Declared before the window and the messages and so destroyed after them: the items outlive the
  // messages that point to them weakly.
  NamedItems items_;
  CIntOptionNode* pageSize_ = nullptr;
  int64_t pageSizeBefore_ = 0;
  CTTPtr<CProfileHandle> handle_;
  std::map<std::string, CTTPtr<CUserMessage>> messages_;
};

// With two messages a page, a new one is sent to the page only if it lands on it. Position -1
// means at the end: "z" after "x" gives -1, while "y" between "x" and "z" gives 1, and "z" leaves
// without a removal call. A message sorted before a full page leaves the page as it is and raises
// the count before it: "a" makes it 1, and "b" after that makes it 2.
TEST_F(ProfilePagingTest, ANewMessageTakesItsPlaceOnThePageOrCountsBeforeIt) {
  const struct {
    const char* what;
    bool sorted;
    std::vector<std::string> earlier;
    std::string added;
    std::vector<std::string> rows;  // the page calls of the added message
    std::vector<std::string> marked;
    uint64_t before;  // messages before the page
  } cases[] = {
      {"the first of an empty view", true, {}, "m", {"ExtAddNewMsg m 0"}, {"m"}, 0},
      {"the last of a page not yet full", true, {"x"}, "z", {"ExtAddNewMsg z -1"}, {"x", "z"}, 0},
      {"between two visible messages: the last leaves the page",
       true, {"x", "z"}, "y", {"ExtAddNewMsg y 1"}, {"x", "y"}, 0},
      {"the first of a full view", true, {"x", "y", "z"}, "a", {}, {"x", "y"}, 1},
      {"the last of a full view", true, {"x", "y", "z"}, "zz", {}, {"x", "y"}, 0},
      {"just after the page", true, {"x", "y", "z"}, "yy", {}, {"x", "y"}, 0},
      {"just before the page", true, {"x", "y", "z", "a"}, "b", {}, {"x", "y"}, 2},
      {"appended to an unsorted page not yet full", false, {"x"}, "a", {"ExtAddNewMsg a -1"},
       {"x", "a"}, 0},
      {"appended to a full unsorted view", false, {"x", "y"}, "a", {}, {"x", "y"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTTPtr<CUserMessagesOrderMap> view = OpenView(Job(0), c.sorted);
    ASSERT_TRUE(view.Peek());
    for (const std::string& name : c.earlier) Add(Job(0), name);
    host_.calls.clear();
    const ScopedErrorContext context;
    Add(Job(0), c.added);
    EXPECT_FALSE(context.HasError());
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(Marked(view.Peek()), c.marked);
    EXPECT_EQ(view->GetScrollBar().Peek()->m_nFirstVisibleIndex, c.before);
    // The job and its message list are shared by all cases, so the list is emptied before the next
    // view is opened.
    Job(0)->m_UserMessagesPtr->RemoveAll();
  }
}

TEST_F(ProfilePagingTest, ARemovedMessageOfThePageIsReplacedFromBelow) {
  const struct {
    const char* what;
    std::string removed;
    std::vector<std::string> rows;
    std::vector<std::string> marked;
  } cases[] = {
      {"the first of the page: the page starts at the next", "x", {"ExtRemoveMsg x"}, {"y", "z"}},
      {"another of the page: the first below it joins", "y", {"ExtRemoveMsg y"}, {"x", "z"}},
      {"one below the page", "z", {}, {"x", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTTPtr<CUserMessagesOrderMap> view = OpenView(Job(0), true);
    ASSERT_TRUE(view.Peek());
    for (const char* name : {"x", "y", "z"}) Add(Job(0), name);
    // The page drawn: it starts at the view's first message.
    ASSERT_EQ(MessageText(view->GetScrollBar().Peek()->GetFirstVisibleItem()), "x");
    host_.calls.clear();
    const ScopedErrorContext context;
    Remove(Job(0), c.removed);
    EXPECT_FALSE(context.HasError());
    // One removal is all the page hears: no call adds the message that moves up from below. The
    // marks show that the view has nevertheless taken it onto the page.
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(Marked(view.Peek()), c.marked);
    Job(0)->m_UserMessagesPtr->RemoveAll();
  }
}

TEST_F(ProfilePagingTest, AnotherJobsViewKeepsItsPageWithoutTellingThePage) {
  // The window's selected job is the first, so a view of the second one is not on show.
  CTTPtr<CUserMessagesOrderMap> view = OpenView(Job(1), true);
  ASSERT_TRUE(view.Peek());
  for (const char* name : {"x", "z", "y"}) Add(Job(1), name);
  // "x" and "z" fill the page first; "y" then sorts between them and pushes "z" off. The paging
  // goes on as usual, and only the calls to the page are left out.
  EXPECT_EQ(Marked(view.Peek()), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(Rows().empty());
  Job(1)->m_UserMessagesPtr->RemoveAll();
}

TEST_F(ProfilePagingTest, AClosedViewOnlyRefreshesItsCounters) {
  CTTPtr<CUserMessagesOrderMap> view = OpenView(Job(0), true);
  ASSERT_TRUE(view.Peek());
  // The view is closed again after OpenView has opened it, so it still exists and counts but has
  // no page to keep.
  ASSERT_TRUE(view->SetCollectionState(false));
  host_.calls.clear();
  for (const char* name : {"x", "y"}) Add(Job(0), name);
  EXPECT_TRUE(Marked(view.Peek()).empty());
  EXPECT_TRUE(Rows().empty());
  // The first refresh of a burst goes at once.
  const std::vector<std::string> functions = Functions();
  EXPECT_NE(std::find(functions.begin(), functions.end(), "ExtCountersRefresh"), functions.end());
  Job(0)->m_UserMessagesPtr->RemoveAll();
}

TEST_F(ProfilePagingTest, TheCountersOfARemovalAreTheCountAfterIt) {
  CTTPtr<CUserMessagesOrderMap> view = OpenView(Job(0), false);
  ASSERT_TRUE(view.Peek());
  Add(Job(0), "x");
  // The refreshes caused by adding are finished first. Otherwise the removal would fall into the
  // same burst and its refresh might be put off.
  RunWhatTheLoopHolds();
  host_.calls.clear();
  // The first refresh of a burst goes at once: the removal is its one event.
  Remove(Job(0), "x");
  std::vector<int64_t> counted;
  for (const auto& call : host_.calls)
    if (call.function == "ExtCountersRefresh" && call.arguments.size() >= 2) counted.push_back(call.arguments[1].GetInt());
  ASSERT_FALSE(counted.empty());
  // A count taken before the message had left the list would be 1 here.
  EXPECT_EQ(counted.back(), 0);
}

// The status bar shows the activity messages of the operations under way,
// all of them while they fit a line; a run with thousands under way gets
// the first ones and a mark that more follow.
TEST_F(ProfilePagingTest, AnActivityThatEndsLeavesTheStatusBar) {
  CSlnDoAssocSync* job = Job(0);
  const auto shown = [&] {
    // The search runs backwards, so the latest status text is found. The fallback text keeps
    // "never set" apart from a status bar that was set to empty.
    for (auto call = host_.calls.rbegin(); call != host_.calls.rend(); ++call)
      if (call->function == kShimStatusText) return call->Text(0);
    return std::string("(never shown)");
  };
  CTTPtr<CUserMessage> activity(CreateObjectByClassKey(CUserMessage::ClassKey()));
  Invoke2(activity.Peek(), M_AddError, EATTR_MSG_TXT, NewStringObject("Copying a.txt"), EATTR_SEVERITY,
          kSeverityOperationActivity);
  activity->m_Severity = kSeverityOperationActivity;
  // Its operation holds it while it runs.
  job->AddUserMessage(CSPtr(activity.Peek()), 0);
  ASSERT_TRUE(PumpUntil([&] { return shown() == "Copying a.txt"; }));
  // This drops the test's only reference to the message. The text can vanish only if neither the
  // job nor the window keeps the message alive.
  activity.Release();
  EXPECT_TRUE(PumpUntil([&] { return shown().empty(); })) << shown();
}

TEST_F(ProfilePagingTest, TheStatusBarJoinsTheProgressMessagesAndEndsALongLineWithAMark) {
  CSlnDoAssocSync* job = Job(0);
  std::vector<CTTPtr<CUserMessage>> activities;
  const auto underWay = [&](size_t count) {
    // The target is worked out once, because the list grows inside the loop. Names go on from the
    // current size: the first call makes files 0 to 2, the second 3 to 5002.
    for (size_t end = activities.size() + count; activities.size() < end;) {
      CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
      const std::string text = "Copying file-" + std::to_string(activities.size()) + ".txt";
      Invoke2(message.Peek(), M_AddError, EATTR_MSG_TXT, NewStringObject(text), EATTR_SEVERITY,
              kSeverityOperationActivity);
      message->m_Severity = kSeverityOperationActivity;
      message->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(job));
      job->m_UserMessagesPtr->AddUserMessage(CSPtr(message.Peek()), true);
      // The test holds the messages for as long as it runs, as operations under way would.
      activities.push_back(message);
    }
  };
  const auto statusText = [&] {
    // The refresh is asked for directly, so the text can be read at once without waiting for the
    // loop.
    InvokeNoParams(handle_.Peek(), M_RefreshStatusBar);
    for (auto call = host_.calls.rbegin(); call != host_.calls.rend(); ++call) {
      if (call->function == kShimStatusText) return call->Text(0);
    }
    return std::string("(never shown)");
  };
  underWay(3);
  EXPECT_EQ(statusText(), "Copying file-0.txt; Copying file-1.txt; Copying file-2.txt");
  underWay(5000);
  const std::string text = statusText();
  EXPECT_TRUE(text.starts_with("Copying file-0.txt; Copying file-1.txt; Copying file-2.txt; Copying file-3.txt"))
      << text.substr(0, 200);
  EXPECT_TRUE(text.ends_with(".txt; \u2026")) << text.substr(text.size() - std::min<size_t>(text.size(), 200));
  // Whole messages up to the limit: at most one more, and the mark.
  EXPECT_GE(text.size(), CProfileHandle::kStatusBarTextLimit);
  // Messages are added whole until the text reaches the limit, so it can pass the limit by one
  // piece at the most. The longest piece is the one with the four-digit file number, and the mark
  // follows it.
  EXPECT_LE(text.size(), CProfileHandle::kStatusBarTextLimit + std::string("; Copying file-5002.txt; \u2026").size());
  job->m_UserMessagesPtr->RemoveAll();
}

}  // namespace
}  // namespace qv
