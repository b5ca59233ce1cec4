/*
 * Converts file times to local date and time texts and back, following the user's date order and
 * separators. Writing goes through local calendar fields, with a localized text when there is no
 * local time. Reading scans up to five numbers, assigns the first three by date order and converts
 * the fields back. Both directions need the conventions and report an error without them.
 */
#include "framework/values/TimeConversions.h"

#include <cctype>

#include "framework/core/CID.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/LocalizedText.h"
#include "platform/Format.h"

namespace {

constexpr CID out_of_range_time("out_of_range_time");

std::string LocalizedOutOfRangeTimeText() { return qv::LocalizedText(out_of_range_time); }

// Reads the numbers of "%d<date sep>%d<date sep>%d %d<time sep>%d" the way
// sscanf does: up to the first mismatch, whitespace in the pattern matching
// any run of whitespace. Answers how many were read.
class DateTimeScanner {
 public:
  explicit DateTimeScanner(std::string_view text) : m_Text(text) {}

  // Takes an optional sign and at least one digit. On failure `value` is unchanged, which lets the
  // caller's zeros stand for missing numbers.
  bool Number(int& value) {
    SkipSpace();
    size_t at = m_nAt;
    const bool negative = at < m_Text.size() && m_Text[at] == '-';
    if (at < m_Text.size() && (m_Text[at] == '-' || m_Text[at] == '+')) ++at;
    const size_t digitsBegin = at;
    int64_t number = 0;
    // Once nine significant digits are held, further ones are consumed but dropped, so the number
    // stays at or below 999999999 and fits an int: "12345678901" gives 123456789.
    for (; at < m_Text.size() && std::isdigit(static_cast<unsigned char>(m_Text[at])); ++at)
      if (number < 100000000) number = number * 10 + (m_Text[at] - '0');
    if (at == digitsBegin) return false;
    m_nAt = at;
    value = static_cast<int>(negative ? -number : number);
    return true;
  }

  // A mismatch may leave part of the literal consumed; that does no harm, as the scan ends there.
  bool Literal(std::string_view literal) {
    for (char c : literal) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        SkipSpace();
      } else {
        if (m_nAt >= m_Text.size() || m_Text[m_nAt] != c) return false;
        ++m_nAt;
      }
    }
    return true;
  }

 private:
  void SkipSpace() {
    while (m_nAt < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[m_nAt])))
      ++m_nAt;
  }

  std::string_view m_Text;
  size_t m_nAt = 0;
};

void ScanDateTimeNumbers(std::string_view text, const qv::DateConventions& conventions,
                         int (&numbers)[5]) {
  const std::string_view separators[4] = {conventions.dateSeparator, conventions.dateSeparator, " ",
                                          conventions.timeSeparator};
  DateTimeScanner scanner(text);
  for (int i = 0; i < 5; ++i) {
    // The separator before number i is at i - 1. With "/" as date separator, "5/7/2024 9" gives 5,
    // 7, 2024, 9 and leaves the minute at 0.
    if (i > 0 && !scanner.Literal(separators[i - 1])) return;
    if (!scanner.Number(numbers[i])) return;
  }
}

}  // namespace

// `text` is written only on failure; on success the caller formats `local` itself.
int FileTimeToLocalText(uint64_t fileTime, qv::CalendarTime& local, std::string& text) {
  if (qv::FileTimeToLocalCalendar(fileTime, local)) return 1;
  text = LocalizedOutOfRangeTimeText();
  return 0;
}

int FILETIMEToLocalStringFullHour(uint64_t fileTime, std::string& text,
                                  const qv::DateConventions* conventions) {
  if (!conventions) {
    QV_GENERAL_ERROR("FILETIMEToLocalStringFullHour");
    return 0;
  }
  qv::CalendarTime local;
  if (!FileTimeToLocalText(fileTime, local, text)) return 0;
  const char* date = conventions->dateSeparator.c_str();
  const char* time = conventions->timeSeparator.c_str();
  // Order 0 is month first, 1 day first, 2 year first. With "/" and ":", 7 March 2024 14:05
  // becomes "03/07/2024 14:05", "07/03/2024 14:05" or "2024/03/07 14:05". The year is not padded.
  switch (conventions->dateOrder) {
    case 0:
      text = qv::Format("%.2d%s%.2d%s%d %.2d%s%.2d", local.month, date, local.day, date, local.year,
                        local.hour, time, local.minute);
      break;
    case 1:
      text = qv::Format("%.2d%s%.2d%s%d %.2d%s%.2d", local.day, date, local.month, date, local.year,
                        local.hour, time, local.minute);
      break;
    case 2:
      text = qv::Format("%d%s%.2d%s%.2d %.2d%s%.2d", local.year, date, local.month, date, local.day,
                        local.hour, time, local.minute);
      break;
    default:
      break;
  }
  return 1;
}

int DaStringToSystemTime(std::string_view text, uint64_t& fileTime,
                         const qv::DateConventions* conventions) {
  if (!conventions) {
    QV_GENERAL_ERROR("DaStringToSystemTime");
    return 0;
  }
  int numbers[5] = {0, 0, 0, 0, 0};
  ScanDateTimeNumbers(text, *conventions, numbers);
  qv::CalendarTime local;
  // The same orders as in writing, so a text must be read with the conventions it was written
  // with. Without a time of day, hour and minute stay 0, which is midnight.
  switch (conventions->dateOrder) {
    case 0:
      local.month = numbers[0];
      local.day = numbers[1];
      local.year = numbers[2];
      break;
    case 1:
      local.day = numbers[0];
      local.month = numbers[1];
      local.year = numbers[2];
      break;
    case 2:
      local.year = numbers[0];
      local.month = numbers[1];
      local.day = numbers[2];
      break;
    default:
      // Without a known order the numbers cannot be assigned to fields.
      return 0;
  }
  local.hour = numbers[3];
  local.minute = numbers[4];
  return qv::LocalCalendarToFileTime(local, fileTime) ? 1 : 0;
}
