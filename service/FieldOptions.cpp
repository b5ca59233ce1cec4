/*
 * Turns console words and record bytes into typed values and back. The ParseArgs methods take
 * words from the front and answer how many they used, while WriteValue and ReadValue carry the
 * same values through little-endian bytes with the room or size checked first. A number that fits
 * its bytes but not its meaning is stored all the same and refused later by IsValid, so parsing or
 * reading comes before validating.
 */
#include "service/FieldOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Text.h"
#include "service/FieldRecord.h"

namespace qv {
namespace {

// A list takes words until it meets one of these, so a word such as "-x", which is not here,
// becomes a value of the list.
constexpr std::u16string_view kKnownOptionNames[] = {
    u"-l", u"-p", u"-j", u"-t", u"-d", u"-period", u"-path", u"-id", u"-label", u"-size", u"-res"};

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The leading decimal number, where it exceeds 16 bits 0x10000; 0 without digits.
int LeadingDecimal(std::u16string_view text, size_t& digits) {
  int value = 0;
  // The cap keeps the next multiplication inside an int however many digits follow: 99999 stops at
  // 0x10000, which Fitting then refuses for a 16-bit field. `digits` still counts them all, so the
  // caller finds the unit behind them.
  for (digits = 0; digits < text.size() && IsDigit(text[digits]); ++digits)
    value = std::min(value * 10 + (text[digits] - u'0'), 0x10000);
  return value;
}

void WriteI64(uint8_t* out, int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int64_t ReadI64(const uint8_t* in) {
  uint64_t bits = 0;
  // Each byte is widened before its shift, since shifting an int by 32 or more is undefined.
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return static_cast<int64_t>(bits);
}

// A number read into a field of fewer bits keeps them only when it fits:
// 256:00 is no time, not midnight. One that does not becomes `outside`,
// which the field's check refuses.
int Fitting(int value, int largest, int outside) {
  return value >= 0 && value <= largest ? value : outside;
}

// The scanf form of the argument's numbers, as many as it reads.
template <typename... Ints>
int ScanNumbers(const std::u16string& argument, const char* format, Ints*... numbers) {
  return std::sscanf(Utf16ToUtf8(argument).c_str(), format, numbers...);
}

}  // namespace

bool IsKnownOptionName(std::u16string_view argument) {
  if (argument.empty() || argument[0] != u'-') return false;
  for (const auto name : kKnownOptionNames)
    if (argument == name) return true;
  return false;
}

uint64_t ParseNumber(std::u16string_view text) {
  const std::string narrow = Utf16ToUtf8(text);
  int base = 10;
  if (!narrow.empty() && (narrow.back() == 'h' || narrow.back() == 'H'))
    base = 16;
  else if (narrow.size() >= 4 && narrow[0] == '0' && (narrow[1] == 'x' || narrow[1] == 'X'))
    base = 16;
  // strtoull skips a "0x" itself in base 16 and stops at a closing "h", so "0x1F" and "1Fh" both
  // give 31.
  return std::strtoull(narrow.c_str(), nullptr, base);
}

// String

void StringOption::Set(std::u16string value) {
  value_ = std::move(value);
  has_ = true;
}

void StringOption::Wipe() {
  // clear() alone would leave the characters in the buffer, and a plain memset could be dropped as
  // a dead store; explicit_bzero may not be.
  explicit_bzero(value_.data(), value_.size() * sizeof(char16_t));
  value_.clear();
  has_ = false;
}

size_t StringOption::ParseArgs(Arguments arguments) {
  if (arguments.empty()) return 0;
  Set(arguments[0]);
  return 1;
}

uint8_t* StringOption::WriteValue(uint8_t* out, size_t room) const {
  return WriteFieldText(out, room, value_);
}

bool StringOption::ReadValue(const uint8_t* in, size_t size) {
  size_t used = 0;
  // An absent option stays absent when no NUL is found. An empty text does count as a value, which
  // is why has_ is kept apart from the text.
  if (!ReadFieldText(in, size, value_, used)) return false;
  has_ = true;
  return true;
}

// Int64

size_t Int64Option::ParseArgs(Arguments arguments) {
  if (arguments.empty()) return 0;
  // A number too large for 64 bits comes back with all bits set, which is kAbsent, so the option
  // then counts as absent.
  value_ = static_cast<int64_t>(ParseNumber(arguments[0]));
  return 1;
}

uint8_t* Int64Option::WriteValue(uint8_t* out, size_t room) const {
  if (room < 8) return nullptr;
  WriteI64(out, value_);
  return out + 8;
}

bool Int64Option::ReadValue(const uint8_t* in, size_t size) {
  if (size < 8) return false;
  value_ = ReadI64(in);
  return true;
}

// Date, time and period

bool EightByteOption::HasValue() const {
  // One byte other than 0xFF makes a value. The Set methods zero all eight bytes before filling
  // the first few, so whatever they store counts as present.
  for (const uint8_t byte : bytes_)
    if (byte != 0xFF) return true;
  return false;
}

uint8_t* EightByteOption::WriteValue(uint8_t* out, size_t room) const {
  if (room < 8) return nullptr;
  std::memcpy(out, bytes_, 8);
  return out + 8;
}

bool EightByteOption::ReadValue(const uint8_t* in, size_t size) {
  if (size < 8) return false;
  std::memcpy(bytes_, in, 8);
  return true;
}

DateValue DateOption::Value() const { return {bytes_[0], bytes_[1], bytes_[2] | bytes_[3] << 8}; }

void DateOption::Set(DateValue date) {
  std::memset(bytes_, 0, 8);
  bytes_[0] = static_cast<uint8_t>(date.day);
  bytes_[1] = static_cast<uint8_t>(date.month);
  // The low byte goes first: 2024 is 0x07E8, stored as E8 07, and Value() puts it together again.
  bytes_[2] = static_cast<uint8_t>(date.year);
  bytes_[3] = static_cast<uint8_t>(date.year >> 8);
}

bool DateOption::IsValid() const {
  if (!HasValue()) return true;
  const DateValue date = Value();
  return date.day >= 1 && date.day <= 31 && date.month >= 1 && date.month <= 12 &&
         date.year >= 1970 && date.year <= 2100;
}

size_t DateOption::ParseArgs(Arguments arguments) {
  if (arguments.empty()) return 0;
  int day = 0, month = 0, year = 0;
  // Nine digits at most always fit an int. A day of 257 would be cut to 1 in its byte, so Fitting
  // makes it 0, which IsValid refuses.
  if (ScanNumbers(arguments[0], "%9d.%9d.%9d", &day, &month, &year) == 3)
    Set({Fitting(day, 0xFF, 0), Fitting(month, 0xFF, 0), Fitting(year, 0xFFFF, 0)});
  return 1;
}

// The minute lies in the first byte and the hour in the second, the reverse of TimeValue's order.
TimeValue TimeOption::Value() const { return {bytes_[1], bytes_[0]}; }

void TimeOption::Set(TimeValue time) {
  std::memset(bytes_, 0, 8);
  bytes_[0] = static_cast<uint8_t>(time.minute);
  bytes_[1] = static_cast<uint8_t>(time.hour);
}

bool TimeOption::IsValid() const {
  if (!HasValue()) return true;
  const TimeValue time = Value();
  return time.hour <= 23 && time.minute <= 59;
}

size_t TimeOption::ParseArgs(Arguments arguments) {
  if (arguments.empty()) return 0;
  int hour = 0, minute = 0;
  // 0 is a real hour and minute, so 0xFF marks a number that does not fit. Even with both at 0xFF
  // the option is present, as the other six bytes are 0, and IsValid refuses it.
  if (ScanNumbers(arguments[0], "%9d:%9d", &hour, &minute) == 2)
    Set({Fitting(hour, 0xFF, 0xFF), Fitting(minute, 0xFF, 0xFF)});
  return 1;
}

PeriodValue PeriodOption::Value() const { return {bytes_[0], bytes_[1] | bytes_[2] << 8}; }

void PeriodOption::Set(PeriodValue period) {
  std::memset(bytes_, 0, 8);
  bytes_[0] = static_cast<uint8_t>(period.kind);
  bytes_[1] = static_cast<uint8_t>(period.count);
  bytes_[2] = static_cast<uint8_t>(period.count >> 8);
}

bool PeriodOption::IsValid() const {
  if (!HasValue()) return true;
  const PeriodValue period = Value();
  switch (period.kind) {
    case kEveryMinutes:
    case kEveryHours:
    case kEveryDays:
      return period.count > 0;
    case kWeekly:
      return period.count >= 1 && period.count <= 7;
    case kMonthly:
      // kLastDayOfMonth is 32, one past the longest month, so a single range covers the days 1 to
      // 31 and the mark for "last".
      return period.count >= 1 && period.count <= kLastDayOfMonth;
    default:
      return true;
  }
}

// "90" and "90m" mean minutes, "2h" hours, "3d" days, each in one word like "daily"; "weekly 3"
// and "monthly last" take two. Any other word answers 0 and leaves the value as it was.
size_t PeriodOption::ParseArgs(Arguments arguments) {
  if (arguments.empty()) return 0;
  const std::u16string_view word = arguments[0];
  size_t digits = 0;
  if (!word.empty() && IsDigit(word[0])) {
    // A count beyond 16 bits becomes 0, which IsValid refuses for minutes, hours and days.
    const int count = Fitting(LeadingDecimal(word, digits), 0xFFFF, 0);
    // Only the first character after the digits is looked at.
    const char16_t unit = digits < word.size() ? word[digits] : u'm';
    int kind;
    if (unit == u'm' || unit == u'M')
      kind = kEveryMinutes;
    else if (unit == u'h' || unit == u'H')
      kind = kEveryHours;
    else if (unit == u'd' || unit == u'D')
      kind = kEveryDays;
    else
      return 0;
    Set({kind, count});
    return 1;
  }
  if (word == u"daily") {
    Set({kDaily, 0});
    return 1;
  }
  // The forms left need a second word. "daily" must be handled before this, or it would fail as
  // the last argument.
  if (arguments.size() < 2) return 0;
  const std::u16string_view day = arguments[1];
  if (word == u"weekly") {
    // A day without leading digits reads 0: both words are taken, and IsValid refuses the value.
    Set({kWeekly, Fitting(LeadingDecimal(day, digits), 0xFFFF, 0)});
    return 2;
  }
  if (word == u"monthly") {
    if (!day.empty() && IsDigit(day[0]))
      Set({kMonthly, Fitting(LeadingDecimal(day, digits), 0xFFFF, 0)});
    else if (day == u"last")
      Set({kMonthly, kLastDayOfMonth});
    else
      return 0;
    return 2;
  }
  return 0;
}

// Lists

size_t StringListOption::ParseArgs(Arguments arguments) {
  size_t taken = 0;
  // New words are added to those already held. For "-j a b -t 10:30" this takes "a" and "b" and
  // answers 2; an option name right at the start gives 0.
  while (taken < arguments.size() && !IsKnownOptionName(arguments[taken]))
    values_.push_back(arguments[taken++]);
  return taken;
}

uint8_t* StringListOption::WriteValue(uint8_t* out, size_t room) const {
  if (room < 2 || values_.size() > 0xFFFF) return nullptr;
  out[0] = static_cast<uint8_t>(values_.size());
  out[1] = static_cast<uint8_t>(values_.size() >> 8);
  // The end is fixed before `out` moves, so each text is offered just the room still left.
  uint8_t* const end = out + room;
  out += 2;
  for (const auto& value : values_) {
    out = WriteFieldText(out, static_cast<size_t>(end - out), value);
    if (!out) return nullptr;
  }
  return out;
}

bool StringListOption::ReadValue(const uint8_t* in, size_t size) {
  if (size < 2) return false;
  const size_t count = in[0] | in[1] << 8;
  size_t at = 2;
  // The texts are gathered aside, so a record that breaks off halfway leaves the old values in
  // place. A count larger than the data holds fails at the first text without a NUL.
  std::vector<std::u16string> values;
  for (size_t i = 0; i < count; ++i) {
    std::u16string text;
    size_t used = 0;
    if (!ReadFieldText(in + at, size - at, text, used)) return false;
    values.push_back(std::move(text));
    at += used;
  }
  values_ = std::move(values);
  return true;
}

size_t Int64ListOption::ParseArgs(Arguments arguments) {
  size_t taken = 0;
  for (; taken < arguments.size() && !IsKnownOptionName(arguments[taken]); ++taken) {
    const auto value = static_cast<int64_t>(ParseNumber(arguments[taken]));
    // A number equal to kAbsent is not stored, but its word still counts as taken.
    if (value != Int64Option::kAbsent) values_.push_back(value);
  }
  return taken;
}

uint8_t* Int64ListOption::WriteValue(uint8_t* out, size_t room) const {
  // The test for two bytes comes first because room - 2 would wrap around below that.
  if (room < 2 || values_.size() > 0xFFFF || room - 2 < 8 * values_.size()) return nullptr;
  out[0] = static_cast<uint8_t>(values_.size());
  out[1] = static_cast<uint8_t>(values_.size() >> 8);
  out += 2;
  for (const int64_t value : values_) {
    WriteI64(out, value);
    out += 8;
  }
  return out;
}

bool Int64ListOption::ReadValue(const uint8_t* in, size_t size) {
  if (size < 2) return false;
  const size_t count = in[0] | in[1] << 8;
  // The count is checked against the bytes at hand before the old values go: 18 bytes hold two
  // numbers, so a count of 3 is refused.
  if ((size - 2) / 8 < count) return false;
  values_.clear();
  for (size_t i = 0; i < count; ++i) values_.push_back(ReadI64(in + 2 + 8 * i));
  return true;
}

}  // namespace qv
