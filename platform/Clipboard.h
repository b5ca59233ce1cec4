// The clipboard while no page of the page host is open to hold it: a text
// kept inside this process, shared by all threads.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Replaces the clipboard's text with a copy of text.
HRESULT WriteClipboardText(std::string_view text);

std::string ReadClipboardText();

}  // namespace qv
