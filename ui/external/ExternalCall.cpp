/*
 * Reads a call's arguments by index for the members and tolerates a short list. A missing argument
 * is null, counts as converted, is no proxy and has empty text.
 */
#include "ui/external/ExternalCall.h"

#include "framework/values/StringObjects.h"

namespace qv {

DaValue ExternalCall::Argument(size_t index) const {
  return index < call.arguments.size() ? call.arguments[index] : DaValue();
}

bool ExternalCall::Converted(size_t index) const {
  return index >= call.unconverted.size() || !call.unconverted[index];
}

bool ExternalCall::IsExternal(size_t index) const {
  return index < call.argumentHandles.size() && call.argumentHandles[index] != 0 &&
         Converted(index) && Argument(index).IsObject();
}

std::string ExternalCall::Text(size_t index) const {
  const DaValue value = Argument(index);
  // Numbers are written as signed 32-bit values, so -1 gives "-1".
  if (value.IsInteger()) return std::to_string(static_cast<int32_t>(value.GetInt()));
  std::string text;
  if (value.IsObject()) GetStringObjectText(value, text);
  return text;
}

}  // namespace qv
