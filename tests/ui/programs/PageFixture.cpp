// The program of the page suites: a page session over the fixture pages and
// the default skin. Its members let a page drive the bridge both ways and
// read what happened; the addresses it opens go to the browser command, which
// the suites set to print them.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/core/StdFunc.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"
#include "platform/Clipboard.h"
#include "platform/Format.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/ui/programs/DialogFixture.h"
#include "tests/ui/programs/ExternalFixture.h"
#include "ui/PageClipboard.h"
#include "ui/PageFolderPicker.h"
#include "ui/PageMessageBox.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/WinMenu.h"
#include "ui/menus/WindowItems.h"
#include "ui/pages/PageSession.h"

namespace {

using Outcome = CPageSession::MemberOutcome;

// Turns the outcome of a page call into one line a suite can compare. A negative code wins over
// the result and prints as eight hex digits, so -1 reads "error FFFFFFFF" followed by the error
// text. Text is tested before object because texts travel in string objects and would otherwise
// read as "object".
std::string Describe(const qv::ScriptCallOutcome& outcome) {
  if (outcome.code < 0)
    return "error " + qv::Format("%08X", static_cast<unsigned>(outcome.code)) + " " + outcome.error;
  if (outcome.result.IsInteger()) return "integer " + std::to_string(outcome.result.GetInt());
  std::string text;
  if (GetStringObjectText(outcome.result, text)) return "text " + text;
  if (outcome.result.IsObject()) return "object";
  return "nothing";
}

// An index past the end gives an empty text, so the members below read optional arguments without
// checking the count first.
std::string TextOf(const std::vector<DaValue>& arguments, size_t index) {
  std::string text;
  if (index < arguments.size()) GetStringObjectText(arguments[index], text);
  return text;
}

Outcome Text(std::string_view text) {
  Outcome outcome;
  outcome.result = NewStringObject(text);
  return outcome;
}

}  // namespace

// The exit code tells a suite which step failed: 2 for wrong arguments, 3 when the session cannot
// start, 5 when the job did not end, 4 when the first page does not open. Otherwise it is the code
// the message loop was quit with.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FIXTURE-FOLDER DEFAULT-SKIN-FOLDER\n", argv[0]);
    return 2;
  }
  // This reference keeps the session alive until main returns; the plain pointer below only saves
  // casting at every use.
  const CSPtr held(new CPageSession());
  auto* session = static_cast<CPageSession*>(held.Get());
  if (!session->Start({argv[1], argv[2]})) {
    std::fprintf(stderr, "the page host could not listen on 127.0.0.1\n");
    return 3;
  }
  const std::string fixture = session->AddWindow();
  std::vector<std::string> log;
  // Written by the queued call of CallPageLater and polled through the member Later. It is not
  // cleared when a new call is queued, so the previous answer stays readable until the new one
  // arrives.
  std::string later;
  // The one result slot shared by PickFolderLater, CopyLater, AskLater and PopupLater, read
  // through Picked. Each of them empties it before queueing its work, so an empty text means "not
  // finished yet" and only one of them should be under way at a time.
  std::string picked;
  std::string other;  // the window OpenPage opened last
  // Holding every object made here keeps its address from being reused, which the pointer
  // comparison in IsMade relies on.
  std::vector<CSPtr> made;
  RecordingErrorBox boxes;
  CThreadGlobals::Instance().CreateGlobalObject(CTraceMessages::ClassKey());
  ExternalFixture externals(argv[1]);
  // Stops the program before any window opens, so a suite sees the exit code instead of a page.
  if (!externals.JobRan()) {
    std::fprintf(stderr, "the job of the external-object windows did not run to its end\n");
    return 5;
  }

  // Answers the member calls of the pages by comparing names one after the other. Windows owned by
  // the external fixture are served first and never reach the members below, even for equal names.
  // The handler captures main's locals by reference, so they have to outlive the message loop.
  session->SetMemberHandler([&](const CPageSession::MemberCall& call) -> Outcome {
    if (externals.Owns(call.window)) return externals.Call(call);
    const auto& arguments = call.arguments;
    if (call.member == "GetAppName") return Text("Quelvar");
    if (call.member == "GetAppVersionUserStr") return Text("Version " QUELVAR_VERSION);
    if (call.member == "GetContactURL") return Text("https://www.quelvar.com/");
    // Hands the first argument back as the value it arrived as, without turning it into text, so a
    // page can check that a type survives the way there and back.
    if (call.member == "Echo") {
      Outcome outcome;
      if (!arguments.empty()) outcome.result = arguments[0];
      return outcome;
    }
    if (call.member == "Record") {
      log.push_back(TextOf(arguments, 0));
      return {};
    }
    if (call.member == "Log")
      return Text([&] {
        std::string joined;
        // The comma depends on what has been joined so far: "a" and "b" give "a,b", but an empty
        // first entry followed by "b" gives just "b".
        for (const std::string& entry : log) joined += (joined.empty() ? "" : ",") + entry;
        return joined;
      }());
    if (call.member == "CallPage") {
      // The first argument names the function and the others are passed on. With no arguments,
      // begin() + 1 would lie beyond the end, so the range then starts at end() and is empty.
      const std::vector<DaValue> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                      arguments.end());
      return Text(Describe(session->CallScript(call.window, TextOf(arguments, 0), rest)));
    }
    if (call.member == "CallPageLater") {
      const std::string window = call.window;
      const std::string function = TextOf(arguments, 0);
      // The window and the function name are copied because the call they come from is over when
      // the queue runs this. The page is then called from the loop, not from inside its own member
      // call as in CallPage.
      CMessageLoop::Instance().Queue().PostCall(
          [&, window, function] { later = Describe(session->CallScript(window, function, {})); });
      return {};
    }
    if (call.member == "Later") return Text(later);
    if (call.member == "ReportedSplitter") {
      // "none" keeps a splitter that was never reported apart from one reported at position 0.
      const std::optional<int> reported = session->ReportedSplitterPosition(call.window);
      return Text(reported ? std::to_string(*reported) : "none");
    }
    if (call.member == "MakeObject") {
      Outcome outcome;
      made.emplace_back(new CStdFunc());
      outcome.result = made.back();
      return outcome;
    }
    if (call.member == "IsMade") {
      Outcome outcome;
      // Compares identity, not content, and only with the object made last; an older one answers
      // 0.
      outcome.result =
          !arguments.empty() && !made.empty() && arguments[0].GetPtr() == made.back().Get() ? 1 : 0;
      return outcome;
    }
    if (call.member == "PickFolderLater") {
      // The picker runs once this member has returned, so the page is idle and can draw it.
      const std::string window = call.window;
      std::string start = TextOf(arguments, 0);
      const int flags = arguments.size() > 1 ? static_cast<int>(arguments[1].GetInt()) : 0;
      picked.clear();
      // The lambda is mutable because the picker writes the chosen folder back into its own copy
      // of start, which then goes into the result.
      CMessageLoop::Instance().Queue().PostCall([&, window, start, flags]() mutable {
        const bool chosen = qv::PickFolderInPage(
            [&](std::string_view function, const std::vector<DaValue>& values) {
              return session->CallScript(window, function, values);
            },
            flags, start);
        picked = chosen ? "chose " + start : "cancelled";
      });
      return {};
    }
    // The same picker, run while the page still waits for this member. Since the call lasts until
    // the picker ends, its window can be used without a copy.
    if (call.member == "PickFolderNow") {
      std::string start = TextOf(arguments, 0);
      const bool chosen = qv::PickFolderInPage(
          [&](std::string_view function, const std::vector<DaValue>& values) {
            return session->CallScript(call.window, function, values);
          },
          0, start);
      return Text(chosen ? "chose " + start : "cancelled");
    }
    if (call.member == "CopyLater") {
      // Written once this member has returned: the page can wait for the browser then.
      const std::string window = call.window;
      const std::string format = TextOf(arguments, 0);
      const std::string content = TextOf(arguments, 1);
      picked.clear();
      CMessageLoop::Instance().Queue().PostCall([&, window, format, content] {
        // The content goes over as its bare bytes with no terminator added: "abc" becomes three
        // bytes.
        const qv::HRESULT hr = qv::CopyToClipboardInPage(
            [&](std::string_view function, const std::vector<DaValue>& values) {
              return session->CallScript(window, function, values);
            },
            format, std::vector<uint8_t>(content.begin(), content.end()));
        picked = qv::Succeeded(hr) ? "copied" : "failed";
      });
      return {};
    }
    if (call.member == "ClipboardHolds") {
      std::vector<uint8_t> bytes;
      // "nothing" means the format could not be read; a format that is there but empty gives an
      // empty text.
      if (!qv::ReadClipboardFormat(TextOf(arguments, 0), bytes)) return Text("nothing");
      return Text(std::string(bytes.begin(), bytes.end()));
    }
    if (call.member == "Picked") return Text(picked);
    if (call.member == "AskLater" || call.member == "AskNow") {
      const std::string window = call.window;
      const std::string text = TextOf(arguments, 0);
      const std::string kind = TextOf(arguments, 1);
      const auto ask = [&, window, text, kind] {
        // An unknown or absent kind falls through to the single Ok button. "retrycancel" also sets
        // the last argument of the question.
        const qv::PageBoxButtons buttons = kind == "yesno"         ? qv::PageBoxButtons::YesNo
                                           : kind == "okcancel"    ? qv::PageBoxButtons::OkCancel
                                           : kind == "retrycancel" ? qv::PageBoxButtons::RetryCancel
                                                                   : qv::PageBoxButtons::Ok;
        return std::to_string(qv::AskInPage(
            [&](std::string_view function, const std::vector<DaValue>& values) {
              return session->CallScript(window, function, values);
            },
            text, "Quelvar", buttons, kind == "retrycancel"));
      };
      picked.clear();
      if (call.member == "AskNow") return Text(ask());
      // ask is copied into the queued call, since the local one is gone when the loop gets to it.
      // Its own strings were captured by value for the same reason.
      CMessageLoop::Instance().Queue().PostCall([&, ask] { picked = ask(); });
      return {};
    }
    if (call.member == "PopupLater") {
      // A menu of the about entry, a separator, a disabled entry and a drop-down.
      const std::string window = call.window;
      picked.clear();
      CMessageLoop::Instance().Queue().PostCall([&, window] {
        CTTPtr<CMenuItemPopup> items(CreateObjectByClassKey(CMenuItemPopup::ClassKey()));
        AppendMenuItemOfClass<CMenuItemAbout>(*items.Peek());
        AppendMenuSeparator(*items.Peek());
        AppendMenuItemOfClass<CMenuItemCustomizeToolbar>(*items.Peek());
        AppendMenuItemOfClass<CMenuItemPopup>(*items.Peek());
        // The drop-down was appended just above, so it is the last item and the cast holds.
        // Appending anything in between would make this point at an item of another class.
        auto* view = static_cast<CMenuItemPopup*>(GetLastMenuItem(*items.Peek()));
        view->SetCaption("&View");
        // Goes into the drop-down, not into the top level of the menu.
        AppendMenuItemOfClass<CMenuItemShowToolbar>(*view, CMenuItemShowToolbar::kSmallIcons,
                                                    CID("option_toolbar_small_icon"));
        CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
        menu.Peek()->SetMenuIDRange(10000, 10999);
        const uint32_t chosen = ShowPopupMenuInPage(
            [&](std::string_view function, const std::vector<DaValue>& values) {
              return session->CallScript(window, function, values);
            },
            PageMenuModel(menu.Peek()->BuildMenu(items), menu.Peek()->Serial()));
        picked = std::to_string(chosen);
      });
      return {};
    }
    if (call.member == "DialogNow") return Text(RunFixtureDialog(*session, call.window));
    if (call.member == "OpenPage") {
      // Replaces the id of the window opened before, so CallOther reaches the newest page only.
      other = session->AddWindow();
      session->OpenWindow(other, TextOf(arguments, 0), std::nullopt);
      return {};
    }
    if (call.member == "CallOther") {
      const std::vector<DaValue> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                      arguments.end());
      return Text(Describe(session->CallScript(other, TextOf(arguments, 0), rest)));
    }
    if (call.member == "OpenExternal") {
      externals.Open(*session);
      return {};
    }
    if (call.member == "Boxes") {
      std::string shown;
      // Taking the list out empties it, so each box is reported once: boxes "a" and "b" give
      // "a\nb\n", and asking again gives an empty text.
      for (const qv::ErrorBoxRequest& box : std::exchange(boxes.shown, {})) shown += box.text + "\n";
      return Text(shown);
    }
    if (call.member == "LiveExternals") {
      Outcome outcome;
      outcome.result = static_cast<int64_t>(qv::CDomExternal::LiveCount());
      return outcome;
    }
    if (call.member == "OpenAbout") {
      // The id stays local, unlike in OpenPage, so CallOther keeps talking to the page it had.
      const std::string about = session->AddWindow();
      session->OpenWindow(about, "about.htm", std::nullopt);
      return {};
    }
    // A name nothing above has answered fails with a message naming it, so a misspelt member shows
    // up in the page.
    Outcome failed;
    failed.code = qv::E_NOTIMPL;
    failed.message = "No member " + call.member;
    return failed;
  });
  session->SetDialogHandler(qv::DeliverDialogEvent);
  // Only the end of the first window ends the program; other windows may come and go.
  session->SetGoneHandler([&](const std::string& window) {
    if (window == fixture) CMessageLoop::Instance().Queue().PostQuit(0);
  });
  // Opened after the handlers are set, so the first calls of the page already find them.
  if (session->OpenWindow(fixture, "fixture.htm", std::nullopt) < 0) {
    std::fprintf(stderr, "the fixture page could not be opened\n");
    return 4;
  }
  const int code = CMessageLoop::Instance().Run();
  // Stops the session while the locals captured by its handlers still exist.
  session->Stop();
  return code;
}
