// Typed, named values that read and write the fields of a record and parse
// the console's command-line arguments. Every option starts absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

using Arguments = std::span<const std::u16string>;

class FieldOption {
 public:
  explicit FieldOption(std::u16string_view name) : name_(name) {}
  virtual ~FieldOption() = default;
  FieldOption(const FieldOption&) = delete;
  FieldOption& operator=(const FieldOption&) = delete;

  std::u16string_view Name() const { return name_; }

  virtual bool HasValue() const = 0;
  // Whether the value lies in the type's range; an absent value is valid
  // except for the lists.
  virtual bool IsValid() const { return true; }
  // The arguments after the option's name; the number taken, 0 on error.
  virtual size_t ParseArgs(Arguments arguments) = 0;
  // The position after the value, or nullptr when it does not fit in `room`.
  virtual uint8_t* WriteValue(uint8_t* out, size_t room) const = 0;
  // Reads the value from exactly the `size` bytes the field gives it; false
  // when they do not hold one.
  virtual bool ReadValue(const uint8_t* in, size_t size) = 0;

 private:
  std::u16string_view name_;
};

class StringOption final : public FieldOption {
 public:
  using FieldOption::FieldOption;
  bool HasValue() const override { return has_; }
  size_t ParseArgs(Arguments arguments) override;
  uint8_t* WriteValue(uint8_t* out, size_t room) const override;
  bool ReadValue(const uint8_t* in, size_t size) override;

  const std::u16string& Value() const { return value_; }
  void Set(std::u16string value);
  // Overwrites the text before letting it go: for passwords.
  void Wipe();

 private:
  std::u16string value_;
  bool has_ = false;
};

// Absent while all bits are set.
class Int64Option final : public FieldOption {
 public:
  static constexpr int64_t kAbsent = -1;
  using FieldOption::FieldOption;
  bool HasValue() const override { return value_ != kAbsent; }
  size_t ParseArgs(Arguments arguments) override;
  uint8_t* WriteValue(uint8_t* out, size_t room) const override;
  bool ReadValue(const uint8_t* in, size_t size) override;

  int64_t Value() const { return value_; }
  void Set(int64_t value) { value_ = value; }

 private:
  int64_t value_ = kAbsent;
};

// The value of the date, time and period options: eight bytes, absent while
// all bits are set.
class EightByteOption : public FieldOption {
 public:
  using FieldOption::FieldOption;
  bool HasValue() const override;
  uint8_t* WriteValue(uint8_t* out, size_t room) const override;
  bool ReadValue(const uint8_t* in, size_t size) override;

 protected:
  uint8_t bytes_[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

struct DateValue {
  int day = 0;
  int month = 0;
  int year = 0;
};

class DateOption final : public EightByteOption {
 public:
  using EightByteOption::EightByteOption;
  bool IsValid() const override;
  size_t ParseArgs(Arguments arguments) override;
  DateValue Value() const;
  void Set(DateValue date);
};

struct TimeValue {
  int hour = 0;
  int minute = 0;
};

class TimeOption final : public EightByteOption {
 public:
  using EightByteOption::EightByteOption;
  bool IsValid() const override;
  size_t ParseArgs(Arguments arguments) override;
  TimeValue Value() const;
  void Set(TimeValue time);
};

enum PeriodKind : uint8_t {
  kEveryMinutes = 10,
  kEveryHours = 11,
  kEveryDays = 12,
  kDaily = 20,
  kWeekly = 21,
  kMonthly = 22,
};
inline constexpr int kLastDayOfMonth = 32;

struct PeriodValue {
  int kind = 0;
  int count = 0;  // N: minutes, hours, days, day of week or day of month
};

class PeriodOption final : public EightByteOption {
 public:
  using EightByteOption::EightByteOption;
  // A period of 0 minutes, hours or days would run again at once after each
  // run, so it is refused.
  bool IsValid() const override;
  size_t ParseArgs(Arguments arguments) override;
  PeriodValue Value() const;
  void Set(PeriodValue period);
};

// Absent, and not valid, while empty.
class StringListOption final : public FieldOption {
 public:
  using FieldOption::FieldOption;
  bool HasValue() const override { return !values_.empty(); }
  bool IsValid() const override { return HasValue(); }
  size_t ParseArgs(Arguments arguments) override;
  uint8_t* WriteValue(uint8_t* out, size_t room) const override;
  bool ReadValue(const uint8_t* in, size_t size) override;

  const std::vector<std::u16string>& Values() const { return values_; }
  void Set(std::vector<std::u16string> values) { values_ = std::move(values); }

 private:
  std::vector<std::u16string> values_;
};

class Int64ListOption final : public FieldOption {
 public:
  using FieldOption::FieldOption;
  bool HasValue() const override { return !values_.empty(); }
  bool IsValid() const override { return HasValue(); }
  size_t ParseArgs(Arguments arguments) override;
  uint8_t* WriteValue(uint8_t* out, size_t room) const override;
  bool ReadValue(const uint8_t* in, size_t size) override;

  const std::vector<int64_t>& Values() const { return values_; }
  void Set(std::vector<int64_t> values) { values_ = std::move(values); }

 private:
  std::vector<int64_t> values_;
};

// Whether the argument is one of the option names that end a list.
bool IsKnownOptionName(std::u16string_view argument);

// Decimal; hexadecimal with an "h" or "H" at the end, or with "0x" or "0X" in
// front of a text of at least four characters. Reading stops at the first
// character that is not part of the number; no number reads 0.
uint64_t ParseNumber(std::u16string_view text);

}  // namespace qv
