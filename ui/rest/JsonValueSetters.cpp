/*
 * Converts JSON strings, numbers and booleans to the kind of value a member already holds and
 * stores them with LSet. The present value is read first because it alone tells the kind; a member
 * without one is refused. SetDaValueFromJson dispatches on the JSON type to the two setters, which
 * can also be called directly.
 */
#include "ui/rest/JsonValueSetters.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "framework/core/Globals.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/TimeObserver.h"
#include "framework/values/StringObjects.h"

namespace qv {
namespace {

// The member's value, or none (with a General Error naming `place`) while
// it holds no value: an empty object reference.
std::optional<DaValue> CurrentValue(CFunc& object, const CID& member, const char* place) {
  DaValue current = object.GetMember(DaValue(member));
  if (current.IsInteger() || current.IsKey() || current.IsObject() || current.IsCom())
    return current;
  QV_GENERAL_ERROR(place);
  return std::nullopt;
}

// Numbers of 2^63 and above wrap as unsigned ones.
int64_t TruncatedNumber(double number) {
  const double whole = std::trunc(number);
  if (std::isnan(whole)) return 0;
  if (whole >= 9223372036854775808.0) {
    if (whole >= 18446744073709551616.0) return -1;
    return static_cast<int64_t>(static_cast<uint64_t>(whole));
  }
  if (whole < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(whole);
}

// Stops at the first character that is no digit: "12px" gives 12, "-5" gives -5, and " 7" gives 0
// because a leading blank is not skipped. Summing and negating unsigned makes too many digits wrap
// around instead of overflowing a signed number.
int64_t LeadingInteger(std::string_view text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
  return static_cast<int64_t>(negative ? 0 - value : value);
}

}  // namespace

bool SetDaValueFromIntJson(CFunc& object, const CID& member, int64_t number) {
  const std::optional<DaValue> current = CurrentValue(object, member, "SetDaValueFromIntJson");
  if (!current) return false;
  object.LSet(DaValue(member), current->IsInteger()
                                   ? DaValue(number)
                                   : DaValue(NewStringObject(std::to_string(number))));
  return true;
}

bool SetDaValueFromStringJson(CFunc& object, const CID& member, std::string_view text) {
  const std::optional<DaValue> current = CurrentValue(object, member, "SetDaValueFromStringJson");
  if (!current) return false;
  object.LSet(DaValue(member), current->IsInteger() ? DaValue(LeadingInteger(text))
                                                    : DaValue(NewStringObject(text)));
  return true;
}

bool SetDaValueFromJson(CFunc& object, const CID& member, const JsonValue& value) {
  // Checked here as well as in the setters, so that the error names this function; returning at
  // once keeps it from being reported twice.
  if (!CurrentValue(object, member, "SetDaValueFromJson")) return false;
  switch (value.type) {
    case JsonType::String:
      return SetDaValueFromStringJson(object, member, value.text);
    case JsonType::Number:
      return SetDaValueFromIntJson(object, member, TruncatedNumber(value.number));
    case JsonType::Boolean:
      // A member that holds no integer gets the text "1" or "0", not "true" or "false".
      return SetDaValueFromIntJson(object, member, value.flag ? 1 : 0);
    default:
      return false;
  }
}

// Fills the caller's pointer and returns the same object, so the call can be used directly in an
// expression.
CSPtr NewTimeObserver(CSPtr& pointer) {
  pointer = CreateObjectByClassKey(CTimeObserver::ClassKey());
  return pointer;
}

}  // namespace qv
