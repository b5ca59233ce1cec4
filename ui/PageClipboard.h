// The clipboard's named formats on the system clipboard: a copy is written
// by the owner window's page with the browser's clipboard API, as a web
// custom format named after the format, and kept in this process too.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Com.h"
#include "ui/PageFolderPicker.h"

namespace qv {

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

}  // namespace qv
