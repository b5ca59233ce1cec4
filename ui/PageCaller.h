// A way to call page functions of one window's page and wait for the answer,
// for the boxes, menus and pickers the shim draws inside a page.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValue.h"
#include "ui/Window.h"
#include "ui/bridge/ScriptCall.h"

namespace qv {

class PageWindowHost;

using PageCaller = std::function<ScriptCallOutcome(std::string_view function,
                                                   const std::vector<DaValue>& arguments)>;

// Calls the page of `window` on `host`; while that page is not loaded each
// call fails at once.
PageCaller CallerOfPage(PageWindowHost& host, std::string window);
// Calls page functions of the owner window's page in the installed page
// host; empty while that page is not loaded.
PageCaller OwnerPageCaller(WindowHandle owner);
// The same for the page host's window of that name.
PageCaller WindowPageCaller(std::string window);

}  // namespace qv
