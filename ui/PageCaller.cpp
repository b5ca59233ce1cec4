/*
 * Binds the page host's CallScript to one window name as a callable; WindowPageCaller checks that
 * the page is loaded only when the caller is made.
 */
#include "ui/PageCaller.h"

#include <utility>

#include "ui/PageWindowHost.h"

namespace qv {

PageCaller CallerOfPage(PageWindowHost& host, std::string window) {
  // The host is held by reference and must outlive the caller.
  return [&host, window = std::move(window)](std::string_view function,
                                             const std::vector<DaValue>& arguments) {
    return host.CallScript(window, function, arguments, false);
  };
}

PageCaller OwnerPageCaller(WindowHandle owner) {
  return owner == kNoWindow ? PageCaller() : WindowPageCaller(std::to_string(owner));
}

PageCaller WindowPageCaller(std::string window) {
  PageWindowHost* host = InstalledPageWindowHost();
  if (!host || window.empty() || !host->IsLoaded(window)) return {};
  return CallerOfPage(*host, std::move(window));
}

}  // namespace qv
