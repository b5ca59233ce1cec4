// The clipboard's named formats on the system clipboard: a copy is written
// by the owner window's page with the browser's clipboard API, as a web
// custom format named after the format, and kept in this process too; what
// a page finds on the system clipboard when it gains focus becomes this
// process's copy, so that one instance pastes what another copied.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Com.h"
#include "ui/PageCaller.h"

namespace qv {

struct JsonValue;

inline constexpr std::string_view kShimClipboardWrite = "__quelvarClipboardWrite";

// The named formats this program puts on the clipboard: a filter rule and a
// filter list, each the XML document of its option nodes.
inline constexpr std::string_view kClipboardFormatNames[] = {"SyncFilterFormat",
                                                             "SyncSetFiltersFormat"};

// The bytes under the format on the system clipboard, written by the page
// `call` reaches, and in this process. Without a page (an empty caller), or
// when the page cannot write, the failure, and the clipboard keeps what it held.
HRESULT CopyToClipboardInPage(const PageCaller& call, std::string_view format,
                              const std::vector<uint8_t>& bytes);

// The copy written by the owner window's page or, when that page may not
// write, by the page the user opened last: the browser lets only the page in
// front write the clipboard, and a menu of the options window is used while
// that window is in front of the profile window.
HRESULT CopyToClipboardInFrontPage(WindowHandle owner, std::string_view format,
                                   const std::vector<uint8_t>& bytes);

// Takes a page's "clipboard" report, {"format": name, "data": base64}, as
// this process's copy when it names one of the formats (the page knows them
// in lower case); false for anything else, which changes nothing.
bool TakeClipboardReport(const JsonValue& body);

}  // namespace qv
