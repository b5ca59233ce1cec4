/*
 * Asks a question through one call of the page's message box function and reduces the reply to a
 * button's position.
 */
#include "ui/PageMessageBox.h"

#include "framework/values/StringObjects.h"

namespace qv {

int AskInPage(const PageCaller& call, std::string_view text, std::string_view caption,
              PageBoxButtons buttons, bool error) {
  const char* names = buttons == PageBoxButtons::Ok            ? "ok"
                      : buttons == PageBoxButtons::OkCancel    ? "okcancel"
                      : buttons == PageBoxButtons::RetryCancel ? "retrycancel"
                                                               : "yesno";
  const ScriptCallOutcome outcome =
      call(kShimMessageBox, {DaValue(NewStringObject(text)), DaValue(NewStringObject(caption)),
                             DaValue(NewStringObject(names)), DaValue(error ? 1 : 0)});
  // A failed call or a reply that is no integer becomes 0, as does a number other than 1 or 2, so
  // callers never meet a button that does not exist.
  if (outcome.code != S_OK || !outcome.result.IsInteger()) return 0;
  const int64_t answer = outcome.result.GetInt();
  return answer == 1 || answer == 2 ? static_cast<int>(answer) : 0;
}

}  // namespace qv
