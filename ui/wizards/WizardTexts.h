// The texts wizards hand to pages and take from them.
#pragma once

#include <string>
#include <string_view>

#include "framework/values/StringObjects.h"
#include "platform/Text.h"
#include "platform/UpperCase.h"

namespace qv::wizard_text {

// A new string object for the page.
inline DaValue Make(std::string_view text) { return DaValue(NewStringObject(text)); }

// The text a page sent; any value that holds no string object is no text.
inline std::string Of(const DaValue& value) {
  std::string text;
  if (value.IsObject()) GetStringObjectText(value, text);
  return text;
}

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return UpperCaseText(Utf8ToUtf16(a)) == UpperCaseText(Utf8ToUtf16(b));
}

}  // namespace qv::wizard_text
