#include "platform/LocaleFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Opening the environment's locale reads and maps the locale files, and the
// trace log formats a time for every line: each thread keeps the locale it
// opened last for a category while the variables that chose it stay the same.
class CachedLocale {
 public:
  CachedLocale() = default;
  ~CachedLocale() {
    if (locale_ != nullptr) freelocale(locale_);
  }
  CachedLocale(const CachedLocale&) = delete;
  CachedLocale& operator=(const CachedLocale&) = delete;

  // The locale the environment chooses for the category (nullptr and errno
  // when it cannot be opened).
  locale_t Open(int categoryMask, const char* categoryVariable) {
    std::string choice = Choice(categoryVariable);
    if (locale_ != nullptr && choice == choice_) return locale_;
    locale_t opened = newlocale(categoryMask, "", nullptr);
    if (opened == nullptr) return nullptr;
    if (locale_ != nullptr) freelocale(locale_);
    locale_ = opened;
    choice_ = std::move(choice);
    return locale_;
  }

 private:
  // What newlocale(mask, "") reads to choose: the category's variables in
  // their order of precedence, and where the locale files are.
  static std::string Choice(const char* categoryVariable) {
    std::string choice;
    for (const char* name : {"LC_ALL", categoryVariable, "LANG", "LOCPATH"}) {
      const char* value = std::getenv(name);
      choice += value != nullptr ? value : "";
      choice += '\0';
    }
    return choice;
  }

  locale_t locale_ = nullptr;
  std::string choice_;
};

class EnvironmentLocale {
 public:
  EnvironmentLocale(CachedLocale& cache, int categoryMask, const char* categoryVariable)
      : locale_(cache.Open(categoryMask, categoryVariable)) {
    if (locale_ == nullptr) error_ = errno;
  }

  HRESULT Status() const { return locale_ != nullptr ? S_OK : HResultFromErrno(error_); }
  locale_t Get() const { return locale_; }
  std::string Info(nl_item item) const { return nl_langinfo_l(item, locale_); }

 private:
  locale_t locale_;
  int error_ = 0;
};

std::string GroupDigits(std::string digits, int groupSize, const std::string& separator) {
  if (groupSize <= 0 || groupSize == CHAR_MAX || separator.empty()) return digits;
  for (size_t end = digits.size(); end > static_cast<size_t>(groupSize);) {
    end -= static_cast<size_t>(groupSize);
    digits.insert(end, separator);
  }
  return digits;
}

// A time format as literal texts and conversions ("%H", "%OS", "%%").
struct FormatPiece {
  bool conversion = false;
  char specifier = 0;
  std::string text;
};

std::vector<FormatPiece> SplitFormat(const std::string& format) {
  std::vector<FormatPiece> pieces;
  for (size_t i = 0; i < format.size();) {
    if (format[i] == '%' && i + 1 < format.size()) {
      size_t end = i + 1;
      while (end + 1 < format.size() && (format[end] == 'E' || format[end] == 'O')) ++end;
      pieces.push_back({true, format[end], format.substr(i, end + 1 - i)});
      i = end + 1;
      continue;
    }
    if (pieces.empty() || pieces.back().conversion) pieces.push_back({});
    pieces.back().text += format[i++];
  }
  return pieces;
}

std::string JoinFormat(const std::vector<FormatPiece>& pieces) {
  std::string format;
  for (const auto& piece : pieces) format += piece.text;
  return format;
}

// The time format with the conversions that stand for a whole time of day spelled out.
std::string ExpandTimeFormat(const EnvironmentLocale& locale, const std::string& format) {
  std::string expanded;
  for (const auto& piece : SplitFormat(format)) {
    if (piece.conversion && piece.specifier == 'T') {
      expanded += "%H:%M:%S";
    } else if (piece.conversion && piece.specifier == 'r') {
      const std::string twelveHour = locale.Info(T_FMT_AMPM);
      expanded += twelveHour.empty() ? "%I:%M:%S %p" : twelveHour;
    } else {
      expanded += piece.text;
    }
  }
  return expanded;
}

bool IsSeparatorText(const std::string& text) {
  for (const char c : text) {
    if (c != ' ' && c != ':' && c != '.' && c != ',' && c != '-' && c != '/') return false;
  }
  return true;
}

// Removes the seconds and any time-zone name, each with the separator before
// it, or when that is no separator (a unit such as in "%M min %S s"), with the
// text after it.
std::string WithoutSecondsAndZone(const std::string& format) {
  std::vector<FormatPiece> pieces = SplitFormat(format);
  for (size_t i = 0; i < pieces.size();) {
    const FormatPiece& piece = pieces[i];
    const bool drop = piece.conversion &&
                      (piece.specifier == 'S' || piece.specifier == 'Z' || piece.specifier == 'z');
    if (!drop) {
      ++i;
      continue;
    }
    size_t first = i;
    size_t last = i;
    if (i > 0 && !pieces[i - 1].conversion && IsSeparatorText(pieces[i - 1].text))
      first = i - 1;
    else if (i + 1 < pieces.size() && !pieces[i + 1].conversion)
      last = i + 1;
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(first),
                 pieces.begin() + static_cast<std::ptrdiff_t>(last + 1));
    i = first;
  }
  std::string result = JoinFormat(pieces);
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

bool ToValidTm(const CalendarTime& time, std::tm& out) {
  if (time.year < 1 || time.year > 9999 || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
      time.minute > 59 || time.second < 0 || time.second > 59)
    return false;
  const std::tm value = ToTm(time);
  std::tm normalised = value;
  // Fills in the weekday; a day past the month's end shows as a changed date.
  timegm(&normalised);
  if (normalised.tm_mday != value.tm_mday || normalised.tm_mon != value.tm_mon ||
      normalised.tm_year != value.tm_year)
    return false;
  out = normalised;
  return true;
}

HRESULT FormatTm(const EnvironmentLocale& locale, const std::string& format, const std::tm& value,
                 std::string& text) {
  char buffer[512];
  const size_t size = strftime_l(buffer, sizeof buffer, format.c_str(), &value, locale.Get());
  if (size == 0 && !format.empty()) return E_FAIL;
  text.assign(buffer, size);
  return S_OK;
}

}  // namespace

HRESULT FormatGroupedInteger(int64_t value, std::string& text) {
  thread_local CachedLocale cache;
  const EnvironmentLocale locale(cache, LC_NUMERIC_MASK, "LC_NUMERIC");
  if (locale.Status() != S_OK) return locale.Status();
  const std::string grouping = locale.Info(GROUPING);
  const int groupSize = grouping.empty() ? 0 : static_cast<unsigned char>(grouping[0]);
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  text = (value < 0 ? "-" : "") +
         GroupDigits(std::to_string(magnitude), groupSize, locale.Info(THOUSEP));
  return S_OK;
}

HRESULT FormatShortDateTime(const CalendarTime& time, std::string& text) {
  std::tm value{};
  if (!ToValidTm(time, value)) return E_INVALIDARG;
  thread_local CachedLocale cache;
  const EnvironmentLocale locale(cache, LC_TIME_MASK, "LC_TIME");
  if (locale.Status() != S_OK) return locale.Status();
  std::string date;
  HRESULT hr = FormatTm(locale, locale.Info(D_FMT), value, date);
  if (hr != S_OK) return hr;
  std::string timeOfDay;
  hr = FormatTm(locale, WithoutSecondsAndZone(ExpandTimeFormat(locale, locale.Info(T_FMT))), value,
                timeOfDay);
  if (hr != S_OK) return hr;
  text = date + " " + timeOfDay;
  return S_OK;
}

}  // namespace qv
