// Where a page window lives: a page of the skin in the user's browser,
// served by the page host. The window classes talk to this interface only,
// so they run the same over the loopback session and over a test's stand-in.
// The application installs its host once it has a desktop to open pages on;
// without one a window exists without a page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PageEntry.h"
#include "ui/bridge/ScriptCall.h"
#include "ui/pages/PageSession.h"

namespace qv {

// What a window hears of its page. The host calls these from the loop.
class PageWindowEvents {
 public:
  virtual ~PageWindowEvents() = default;
  // What the page's window.external stands for.
  virtual CFunc* WindowObject() const = 0;
  // The page of the window has loaded (a reload or navigation loads again).
  virtual void OnPageLoaded() = 0;
  // The page went away and did not come back: the user closed it.
  virtual void OnPageGone() = 0;
  // A member call of the window's page script.
  virtual CPageSession::MemberOutcome OnMember(const CPageSession::MemberCall& call) = 0;
};

class PageWindowHost {
 public:
  virtual ~PageWindowHost() = default;
  // A new window whose events go to `events` until it is removed.
  virtual std::string AddWindow(PageWindowEvents& events) = 0;
  virtual void RemoveWindow(const std::string& window) = 0;
  // Shows the skin file `pagePath` (a full path inside a skin folder) in a new
  // browser window; E_INVALIDARG for a file outside the skins.
  virtual HRESULT OpenWindow(const std::string& window, const std::string& pagePath,
                             const std::optional<PagePlacement>& placement) = 0;
  virtual bool IsLoaded(const std::string& window) const = 0;
  // Calls a global function of the window's loaded page and waits for it.
  virtual ScriptCallOutcome CallScript(const std::string& window, std::string_view function,
                                       const std::vector<DaValue>& arguments, bool own) = 0;
  // Calls a global function of the window's loaded page, for what it does
  // there, without waiting for it: such calls reach the page in the order
  // made, and a failure is shown as an error. A host that has no way to send
  // without waiting makes the call and shows its failure at once.
  virtual void NotifyScript(const std::string& window, std::string_view function,
                            const std::vector<DaValue>& arguments);
  // Where the page last said its window was; none before it said.
  virtual std::optional<PagePlacement> ReportedPlacement(const std::string& window) const = 0;
  // Where the bar of the page's split panes last was; none before it said.
  virtual std::optional<int> ReportedSplitterPosition(const std::string&) const {
    return std::nullopt;
  }
  // The window whose page loaded last and is still there; empty for none.
  virtual std::string NewestLoadedWindow() const { return {}; }
};

// Null removes the installed host. The host outlives every window made on it.
void InstallPageWindowHost(PageWindowHost* host);
PageWindowHost* InstalledPageWindowHost();

// The shim's own functions a window calls on its page.
inline constexpr std::string_view kShimNavigate = "__quelvarNavigate";
inline constexpr std::string_view kShimReload = "__quelvarReload";
inline constexpr std::string_view kShimClose = "__quelvarClose";
inline constexpr std::string_view kShimRaise = "__quelvarRaise";
inline constexpr std::string_view kShimElementText = "__quelvarElementText";
inline constexpr std::string_view kShimSplitter = "__quelvarSplitter";
inline constexpr std::string_view kShimSplitterPosition = "__quelvarSplitterPosition";

}  // namespace qv
