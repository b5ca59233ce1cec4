// The clipboard as this process knows it: a text, or data under named
// formats, kept inside the process and shared by all threads. Each write
// replaces all the clipboard held before, as a system clipboard's does. The
// page host puts copies on the system clipboard and reports what another
// program left there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Com.h"
#include "platform/ErrorCodes.h"

namespace qv {

// Replaces the clipboard's content with a copy of text.
HRESULT WriteClipboardText(std::string_view text);

std::string ReadClipboardText();

// Replaces the clipboard's content with the bytes under the format's name.
HRESULT WriteClipboardFormat(std::string_view format, std::vector<uint8_t> bytes);

bool HasClipboardFormat(std::string_view format);

// The bytes under the format's name; false when the clipboard holds none.
bool ReadClipboardFormat(std::string_view format, std::vector<uint8_t>& bytes);

}  // namespace qv
