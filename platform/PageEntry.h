// How a page window reaches the user's browser. The first address of a run
// holds the page host's entry token, which no command line may show (every
// local user can read them), so the browser is given a file that only this
// user can read and that leads on to the address.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorCodes.h"

namespace qv {

struct PagePlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The browser command's words: the template split at blanks, with %u the
// address and %x %y %w %h the placement. Without a placement the words that
// hold one of those are left out; a template without %u gets the address
// as its last word.
std::vector<std::string> BrowserCommandWords(std::string_view commandTemplate, std::string_view address,
                                             const std::optional<PagePlacement>& placement);

// Writes the redirect file to the address in $XDG_RUNTIME_DIR/quelvar/
// (folder 0700, file 0600) and names it in `file`.
HRESULT WritePageRedirectFile(std::string_view address, std::string& file);

// Where a page is announced when there is no browser to start (no desktop and
// no browser command): a line there names the redirect file for the user to
// open. Null, the default, opens pages with xdg-open.
void SetPageAnnouncementOutput(std::FILE* output);

// Writes the redirect file and opens it with the command $QUELVAR_BROWSER
// holds, else announces it where set, else opens it with xdg-open.
HRESULT OpenPageInBrowser(std::string_view address, const std::optional<PagePlacement>& placement);

// Opens an outside web address (a sign-in page) in the browser the pages
// open in: with the command $QUELVAR_BROWSER holds, else announces it where
// set, else with xdg-open. Only an http or https address is opened.
HRESULT OpenAddressInPageBrowser(std::string_view address);

}  // namespace qv
