/*
 * Checks where an error box ends up: drawn in one of the program's pages, or handed to the desktop
 * box. Each test sends requests through ShowErrorBox with a scripted window host and a recording
 * desktop box in place, then looks at which of the two was asked. The host and both boxes take
 * effect by being constructed and stop at their destruction, so their order and scope matter. A
 * page is used only when one is loaded, the call comes from the test's own thread, the box is not
 * system modal and the page gives a usable answer.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/values/StringObjects.h"
#include "tests/support/RecordingErrorBox.h"
#include "ui/PageErrorBox.h"
#include "ui/PageMessageBox.h"
#include "ui/PageWindowHost.h"

namespace qv {
namespace {

// Pages that answer the box with the button the test chose, and keep what
// they were asked.
class BoxPages final : public PageWindowHost {
 public:
  struct Asked {
    std::string window;
    std::vector<std::string> texts;  // text, caption, kind
    // Stays -1 when the call carried no integer, which neither expected value, 0 or 1, can match.
    int64_t error = -1;
  };

  // The installed host is shared by the whole process, and the destructor leaves none instead of
  // an earlier one, so only one BoxPages may live at a time.
  BoxPages() { InstallPageWindowHost(this); }
  ~BoxPages() override { InstallPageWindowHost(nullptr); }

  std::string AddWindow(PageWindowEvents&) override { return {}; }
  void RemoveWindow(const std::string&) override {}
  HRESULT OpenWindow(const std::string&, const std::string&,
                     const std::optional<PagePlacement>&) override {
    return S_OK;
  }
  // Being a key of the map is what counts; the bool stored with it is not read.
  bool IsLoaded(const std::string& window) const override { return loaded.contains(window); }
  ScriptCallOutcome CallScript(const std::string& window, std::string_view function,
                               const std::vector<DaValue>& arguments, bool) override {
    ScriptCallOutcome outcome;
    // Any other page function fails and is not recorded, so `asked` holds message boxes alone.
    if (function != kShimMessageBox) {
      outcome.code = E_FAIL;
      return outcome;
    }
    Asked& call = asked.emplace_back();
    call.window = window;
    for (const DaValue& argument : arguments) {
      std::string text;
      // Arguments are sorted by type, not by position: strings keep their order in `texts`, and an
      // integer becomes `error`.
      if (GetStringObjectText(argument, text)) call.texts.push_back(text);
      if (argument.IsInteger()) call.error = argument.GetInt();
    }
    if (pressed)
      outcome.result = *pressed;
    else
      outcome.code = kGone;
    return outcome;
  }
  std::optional<PagePlacement> ReportedPlacement(const std::string&) const override {
    return std::nullopt;
  }
  std::string NewestLoadedWindow() const override { return newest; }

  static constexpr HRESULT kGone = static_cast<HRESULT>(0x80004004);
  std::map<std::string, bool> loaded;
  // Set by the test and not worked out from `loaded`, so the two have to be kept in step by hand.
  std::string newest;
  std::optional<int64_t> pressed = 1;  // none: the page went before it answered
  std::vector<Asked> asked;
};

ErrorBoxRequest Request(BoxButtons buttons, int64_t owner = 0) {
  ErrorBoxRequest request;
  request.owner = owner;
  request.caption = "Quelvar";
  // The markup is there on purpose: the tests expect these characters to reach the page and the
  // desktop box unchanged.
  request.text = "The folder <b>Photos</b> cannot be read.";
  request.buttons = buttons;
  request.icon = BoxIcon::Error;
  return request;
}

class PageErrorBoxTest : public ::testing::Test {
 protected:
  // The order of these members matters: the page box replaces the desktop box already in place,
  // and destruction in reverse order puts that one back while it still exists.
  RecordingErrorBox desktop_;
  BoxPages pages_;
  PageErrorBox box_;
};

// The request names window 7 as owner, but no window is loaded, so the desktop box is asked and
// its scripted Retry is returned.
TEST_F(PageErrorBoxTest, WithoutAnOpenPageTheDesktopBoxShowsIt) {
  desktop_.answers.push_back(BoxAnswer::Retry);
  EXPECT_EQ(ShowErrorBox(Request(BoxButtons::RetryCancel, 7)), BoxAnswer::Retry);
  ASSERT_EQ(desktop_.shown.size(), 1u);
  EXPECT_EQ(desktop_.shown[0].text, "The folder <b>Photos</b> cannot be read.");
  EXPECT_TRUE(pages_.asked.empty());
}

TEST_F(PageErrorBoxTest, TheBoxIsDrawnInTheOwnersPageAndAnswersWithTheButtonPressed) {
  // Window 3 is the newest, so a box that arrives in 7 shows that a loaded owner comes before the
  // newest page.
  pages_.loaded = {{"3", true}, {"7", true}};
  pages_.newest = "3";
  // The page answers with a button's position, and its meaning depends on the kind: 2 is No for
  // "yesno" but Cancel for "retrycancel".
  const struct {
    BoxButtons buttons;
    int64_t pressed;
    const char* kind;
    BoxAnswer answer;
  } cases[] = {
      {BoxButtons::Ok, 1, "ok", BoxAnswer::Ok},
      {BoxButtons::YesNo, 1, "yesno", BoxAnswer::Yes},
      {BoxButtons::YesNo, 2, "yesno", BoxAnswer::No},
      {BoxButtons::RetryCancel, 1, "retrycancel", BoxAnswer::Retry},
      {BoxButtons::RetryCancel, 2, "retrycancel", BoxAnswer::Cancel},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.kind + std::string(" pressed ") + std::to_string(entry.pressed));
    pages_.asked.clear();
    pages_.pressed = entry.pressed;
    EXPECT_EQ(ShowErrorBox(Request(entry.buttons, 7)), entry.answer);
    ASSERT_EQ(pages_.asked.size(), 1u);
    EXPECT_EQ(pages_.asked[0].window, "7");
    EXPECT_EQ(pages_.asked[0].texts,
              (std::vector<std::string>{"The folder <b>Photos</b> cannot be read.", "Quelvar",
                                        entry.kind}));
    // Request() sets the Error icon, which is sent as 1; the warning in the next test is sent as
    // 0.
    EXPECT_EQ(pages_.asked[0].error, 1);
  }
  EXPECT_TRUE(desktop_.shown.empty());
}

TEST_F(PageErrorBoxTest, ABoxOfNoOpenWindowGoesToThePageLoadedLast) {
  pages_.loaded = {{"3", true}};
  pages_.newest = "3";
  // 0 is a box without an owner, and 9 names a window that is not loaded; both must fall back to
  // window 3.
  for (const int64_t owner : {int64_t{0}, int64_t{9}}) {
    pages_.asked.clear();
    ErrorBoxRequest warning = Request(BoxButtons::Ok, owner);
    warning.icon = BoxIcon::Warning;
    EXPECT_EQ(ShowErrorBox(warning), BoxAnswer::Ok);
    ASSERT_EQ(pages_.asked.size(), 1u);
    EXPECT_EQ(pages_.asked[0].window, "3");
    EXPECT_EQ(pages_.asked[0].error, 0);
  }
  EXPECT_TRUE(desktop_.shown.empty());
}

TEST_F(PageErrorBoxTest, APageThatCannotAskLeavesTheBoxToTheDesktop) {
  pages_.loaded = {{"3", true}};
  pages_.newest = "3";
  // No answer at all, then 0 and 5, which are not buttons of a Yes/No box: in each case the
  // desktop must be asked and its answer returned.
  for (const std::optional<int64_t> pressed :
       {std::optional<int64_t>(), std::optional<int64_t>(0), std::optional<int64_t>(5)}) {
    desktop_.shown.clear();
    pages_.pressed = pressed;
    desktop_.answers.push_back(BoxAnswer::Yes);
    EXPECT_EQ(ShowErrorBox(Request(BoxButtons::YesNo, 3)), BoxAnswer::Yes);
    EXPECT_EQ(desktop_.shown.size(), 1u);
  }
}

TEST_F(PageErrorBoxTest, ABoxForTheWholeSystemOrFromAnotherThreadIsTheDesktops) {
  pages_.loaded = {{"3", true}};
  pages_.newest = "3";
  ErrorBoxRequest outOfMemory = Request(BoxButtons::Ok, 3);
  outOfMemory.systemModal = true;
  ShowErrorBox(outOfMemory);
  // Joined at once, so the second desktop box is recorded before the counts are compared. Window 3
  // is loaded and owns both requests, so only the modal flag and the thread keep them from the
  // page.
  std::thread([] { ShowErrorBox(Request(BoxButtons::Ok, 3)); }).join();
  EXPECT_EQ(desktop_.shown.size(), 2u);
  EXPECT_TRUE(pages_.asked.empty());
}

TEST(PageErrorBox, EndingPutsTheBoxItReplacedBack) {
  RecordingErrorBox desktop;
  {
    // This inner scope ends the page box first and then its host, while the outer desktop box
    // lives on to take the next request.
    const BoxPages pages;
    const PageErrorBox box;
  }
  ShowErrorBox(Request(BoxButtons::Ok));
  EXPECT_EQ(desktop.shown.size(), 1u);
}

}  // namespace
}  // namespace qv
