/*
 * Turns the locale's date order and separators into two strings: a regular expression for input
 * and a mask for display. CreateDateTimeStrings reads the conventions, replaces unusable
 * separators and hands them to SetDateTimeStrings. That picks the order of the parts and formats
 * both strings from the same array, so they cannot disagree on the order.
 */
#include "framework/services/ApplicationConstantDefinition.h"

#include <array>
#include <string>

#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringConversions.h"
#include "platform/Format.h"
#include "platform/Text.h"

QV_REGISTER_CLASS(CApplicationConstantDefinition)

namespace {

constexpr const char* kPlace = "CApplicationConstantDefinition::CreateDateTimeStrings";

struct DatePart {
  const char* pattern;
  const char* mask;
};
// Each pattern is one capture group, so the groups come in the order of the parts, with hour and
// minute as the fourth and fifth. The year accepts 1900 to 2099.
constexpr DatePart kMonth{"(0?\\d|1[0-2])", "MM"};
constexpr DatePart kDay{"([0-2]?\\d|3[0-1])", "DD"};
constexpr DatePart kYear{"([1][9]\\d\\d|[2][0]\\d\\d)", "YYYY"};
constexpr const char* kHour = "([0-1]?\\d|2[0-3])";
constexpr const char* kMinute = "([0-5]?\\d)";

// Separators hold at most three characters; a longer one counts as unreadable.
std::string SeparatorOr(const std::string& read, const char* fallback) {
  return read.empty() || qv::Utf16Length(read) > 3 ? fallback : read;
}

}  // namespace

CApplicationConstantDefinition::~CApplicationConstantDefinition() {
  m_spMask.Release();
  m_spPattern.Release();
}

void CApplicationConstantDefinition::CreateDateTimeStrings(CApplicationConstantDefinition* self) {
  qv::DateConventions read;
  qv::ReadLocaleDateConventions(read);
  read.dateSeparator = SeparatorOr(read.dateSeparator, ".");
  read.timeSeparator = SeparatorOr(read.timeSeparator, ":");
  self->SetDateTimeStrings(read);
}

void CApplicationConstantDefinition::SetDateTimeStrings(const qv::DateConventions& conventions) {
  m_Conventions = conventions;
  std::array<DatePart, 3> parts;
  switch (conventions.dateOrder) {
    case 0:
      parts = {kMonth, kDay, kYear};
      break;
    case 1:
      parts = {kDay, kMonth, kYear};
      break;
    case 2:
      parts = {kYear, kMonth, kDay};
      break;
    default:
      QV_GENERAL_ERROR(kPlace);
      return;
  }
  const char* date = conventions.dateSeparator.c_str();
  const char* time = conventions.timeSeparator.c_str();
  CTTPtr<CDaString> pattern = CStringToStdString(
      qv::Format("%c%s%s%s%s%s%c%s%s%s%c", '^', parts[0].pattern, date, parts[1].pattern, date,
                 parts[2].pattern, '.', kHour, time, kMinute, '$'));
  // Order 1 with "." and ":" gives "DD.MM.YYYY hh:mm". The pattern's dot before the hour matches
  // any one character, so also the blank shown here.
  CTTPtr<CDaString> mask =
      CStringToStdString(qv::Format("%s%s%s%s%s %s%s%s", parts[0].mask, date, parts[1].mask, date,
                                    parts[2].mask, "hh", time, "mm"));
  if (!pattern.Peek() || !mask.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Both strings are replaced only once both exist, so a failure leaves the old pair in place.
  m_spPattern = std::move(pattern);
  m_spMask = std::move(mask);
}
