/*
 * Reads conversion settings from an options value; one that is not an object is treated as having
 * none set.
 */
#include "framework/values/ConversionOptions.h"

#include "framework/core/Keys.h"

namespace {
DaValue OptionOf(const DaValue& options, const CID& key) {
  return options.IsObject() ? options.GetPtr()->GetMember(key) : DaValue();
}
}  // namespace

int64_t ConversionCompleteness(const DaValue& options) {
  const DaValue value = OptionOf(options, MM_Completeness);
  // Zero and non-integers give 5000; a negative integer passes through unchanged.
  return value.IsInteger() && value.GetInt() != 0 ? value.GetInt() : 5000;
}

int64_t ConversionIndent(const DaValue& options) {
  return OptionOf(options, MM_IndentSize).GetInt();
}

const char* ConversionLineBreak(const DaValue& options) {
  return OptionOf(options, MM_rnLineBreak).IsTrue() ? "\r\n" : "\n";
}
