/*
 * Builds error texts from the system's messages and forwards the lower-casing and separator
 * helpers to the platform layer.
 */
#include "framework/system/SystemTexts.h"

#include <algorithm>

#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Text.h"

std::string FormatSystemErrorText(uint32_t code, bool withCode) {
  std::string text = qv::SystemErrorText(code);
  // This return ignores withCode: a code 31 without a text gives "Error 1f" either way.
  if (text.empty()) return qv::Format("Error %x", code);
  if (withCode)
    text = qv::Format("%s (%x)", text.c_str(), static_cast<uint32_t>(qv::HResultFromWin32(code)));
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

void LowerCaseString(std::string& text) { text = qv::AsciiLower(text); }

void AddTrailingBackslash(std::string& path) { qv::AddTrailingSeparator(path); }
