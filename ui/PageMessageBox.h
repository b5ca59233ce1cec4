// A message box drawn in a page. Inside a member call the page only waits,
// so it asks with the browser's confirm box there, and a box with only OK is
// shown once the call has ended.
#pragma once

#include <string_view>

#include "ui/PageCaller.h"

namespace qv {

enum class PageBoxButtons { Ok, OkCancel, YesNo, RetryCancel };

inline constexpr std::string_view kShimMessageBox = "__quelvarMessageBox";

// 1 for the first button (OK, Yes, Retry), 2 for the second (Cancel, No),
// 0 when the page could not ask. An error's box is marked as one.
int AskInPage(const PageCaller& call, std::string_view text, std::string_view caption,
              PageBoxButtons buttons, bool error = false);

}  // namespace qv
