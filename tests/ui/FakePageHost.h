// A page host for tests of page windows: it records what the windows ask of
// their pages, answers page functions as the test says, and lets the test
// load and close the pages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/values/StringObjects.h"
#include "ui/PageWindowHost.h"

namespace qv {

// Installs itself as the page host for its lifetime, so a test makes it before the windows that
// are to use it. Keep one alive at a time: the destructor installs null whichever host is
// installed then. Opening a window only records the request; its page counts as loaded once the
// test calls Load or SetReport.
class FakePageHost final : public PageWindowHost {
 public:
  struct Window {
    // Borrowed from AddWindow's caller; it must be alive whenever the test calls Load or Gone.
    PageWindowEvents* events = nullptr;
    bool loaded = false;
    std::vector<std::string> opened;  // page paths, in order
    // The placement of the latest opening, empty if that one gave none, while `opened` keeps the
    // paths of them all.
    std::optional<PagePlacement> openedAt;
    std::optional<PagePlacement> reported;
    std::optional<int> reportedSplitter;
  };
  // The texts and integers are filtered from the arguments, so their indexes are not argument
  // positions: (5, "a") gives texts {"a"} and integers {5}.
  struct Call {
    std::string window;
    std::string function;
    std::vector<std::string> texts;  // the arguments that are texts
    std::vector<int64_t> integers;   // the arguments that are integers
    std::vector<DaValue> arguments;  // all of them
    bool own = false;
  };

  FakePageHost() { InstallPageWindowHost(this); }
  ~FakePageHost() override { InstallPageWindowHost(nullptr); }

  std::string AddWindow(PageWindowEvents& events) override {
    // Names count up from "1" and are not reused after a removal, so an old name cannot reach a
    // newer window.
    const std::string window = std::to_string(++last_);
    windows_[window].events = &events;
    return window;
  }
  void RemoveWindow(const std::string& window) override { windows_.erase(window); }
  HRESULT OpenWindow(const std::string& window, const std::string& pagePath,
                     const std::optional<PagePlacement>& placement) override {
    // A name that was not added, or was removed, throws std::out_of_range here, as it does in
    // Load, Gone, SetReport and At.
    Window& opened = windows_.at(window);
    opened.opened.push_back(pagePath);
    opened.openedAt = placement;
    return S_OK;
  }
  bool IsLoaded(const std::string& window) const override {
    const auto found = windows_.find(window);
    return found != windows_.end() && found->second.loaded;
  }
  ScriptCallOutcome CallScript(const std::string& window, std::string_view function,
                               const std::vector<DaValue>& arguments, bool own) override {
    // The record is filled in before duringNextCall runs, because a nested CallScript may grow
    // `calls` and leave this reference dangling.
    Call& call = calls.emplace_back();
    call.window = window;
    call.function = function;
    call.own = own;
    call.arguments = arguments;
    for (const DaValue& argument : arguments) {
      std::string text;
      if (GetStringObjectText(argument, text)) call.texts.push_back(text);
      if (argument.IsInteger()) call.integers.push_back(argument.GetInt());
    }
    // What the page does while the program waits for its answer.
    if (const std::function<void()> meanwhile = std::exchange(duringNextCall, nullptr)) meanwhile();
    ScriptCallOutcome outcome;
    // The element text function is answered from `verdict` alone. For others the window's own
    // answer wins over the shared one, and with neither the outcome stays as default-constructed.
    // The lookup follows duringNextCall, so that function can still change the answer.
    if (function == kShimElementText) {
      if (verdict) outcome.result = NewStringObject(*verdict);
    } else if (const auto inWindow = answersIn.find(window);
               inWindow != answersIn.end() && inWindow->second.contains(std::string(function))) {
      outcome = inWindow->second.at(std::string(function));
    } else if (const auto answer = answers.find(std::string(function)); answer != answers.end()) {
      outcome = answer->second;
    }
    return outcome;
  }
  std::string NewestLoadedWindow() const override { return newestLoaded; }
  std::optional<PagePlacement> ReportedPlacement(const std::string& window) const override {
    const auto found = windows_.find(window);
    return found == windows_.end() ? std::nullopt : found->second.reported;
  }
  std::optional<int> ReportedSplitterPosition(const std::string& window) const override {
    const auto found = windows_.find(window);
    return found == windows_.end() ? std::nullopt : found->second.reportedSplitter;
  }

  void Load(const std::string& window, std::optional<PagePlacement> reported = std::nullopt) {
    Window& page = windows_.at(window);
    page.loaded = true;
    // Loading without a placement keeps the one reported earlier.
    if (reported) page.reported = reported;
    // Comes last, so the window already sees its page as loaded, and a handler that removes the
    // window leaves no later use of `page`.
    page.events->OnPageLoaded();
  }
  void Gone(const std::string& window) {
    Window& page = windows_.at(window);
    page.loaded = false;
    page.events->OnPageGone();
  }
  // What the page said last, without its window hearing of it.
  void SetReport(const std::string& window, bool loaded, std::optional<int> splitter) {
    Window& page = windows_.at(window);
    page.loaded = loaded;
    // Unlike the placement in Load, an empty splitter clears the earlier one.
    page.reportedSplitter = splitter;
  }
  bool Has(const std::string& window) const { return windows_.contains(window); }
  const Window& At(const std::string& window) const { return windows_.at(window); }
  size_t WindowCount() const { return windows_.size(); }
  // Gives one entry for each call, "" where it had no text, so the size is the number of calls.
  std::vector<std::string> CallsOf(std::string_view function) const {
    std::vector<std::string> texts;
    for (const Call& call : calls)
      if (call.function == function) texts.push_back(call.texts.empty() ? "" : call.texts.front());
    return texts;
  }

  std::vector<Call> calls;
  std::map<std::string, ScriptCallOutcome> answers;
  // One window's own answers, before `answers`.
  std::map<std::string, std::map<std::string, ScriptCallOutcome>> answersIn;
  std::string newestLoaded;  // what NewestLoadedWindow answers
  std::optional<std::string> verdict;  // the page's "version_check_result" text
  // Runs once, within the next CallScript; it is cleared before it runs, so calls it makes itself
  // do not start it again.
  std::function<void()> duringNextCall;

 private:
  uint64_t last_ = 0;
  std::map<std::string, Window> windows_;
};

}  // namespace qv
