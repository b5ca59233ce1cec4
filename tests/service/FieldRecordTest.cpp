/*
 * Pins down the bytes of field records and the texts that options accept. Build makes a record
 * from options, and the tests compare it with bytes put together by separate helpers, so an error
 * shared by the writer and the parser still shows. Other tests send a record through both
 * directions or hand the parser damaged ones. The option tests feed words to ParseArgs and check
 * separately how many words were taken, whether a value is held and whether that value is in
 * range.
 */
#include "service/FieldRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "tests/service/FakeService.h"

namespace qv {
namespace {

using test::AppendField;
using test::AppendText;
using test::AppendU16;
using test::Bytes;
using test::Record;

std::vector<std::u16string> Words(std::initializer_list<const char*> words) {
  std::vector<std::u16string> out;
  for (const char* word : words) out.push_back(Utf8ToUtf16(word));
  return out;
}

// BuildFieldRecord returns the number of bytes used, to which the buffer is cut. An empty result
// therefore means that the record was not built.
Bytes Build(uint16_t code, const OptionList& options, size_t capacity = 4096) {
  Bytes buffer(capacity);
  buffer.resize(BuildFieldRecord(code, buffer.data(), buffer.size(), options));
  return buffer;
}

TEST(FieldRecord, BuildsTheBytesOfEachType) {
  StringOption login{u"-l"};
  login.Set(u"é");
  StringListOption jobs{u"-j"};
  jobs.Set({u"A", u""});
  Int64Option size{u"-size"};
  size.Set(0x0102030405060708);
  DateOption date{u"-d"};
  date.Set({31, 12, 2019});
  TimeOption time{u"-t"};
  time.Set({23, 59});
  PeriodOption period{u"-period"};
  period.Set({kMonthly, 300});
  // Never set, and passed between two options that are, so the expected bytes also show that an
  // absent option leaves no gap.
  Int64Option absent{u"-id"};

  Bytes expected = Record(101);
  Bytes value;
  AppendText(value, u"é");
  AppendField(expected, u"-l", value);
  value.clear();
  // A list starts with its number of elements, and an empty element still counts and takes its
  // NUL.
  AppendU16(value, 2);
  AppendText(value, u"A");
  AppendText(value, u"");
  AppendField(expected, u"-j", value);
  AppendField(expected, u"-size", {8, 7, 6, 5, 4, 3, 2, 1});
  // Day, month, then the year with its low byte first: 2019 is 0x07E3, hence E3 07. Zeros fill the
  // value up to eight bytes.
  AppendField(expected, u"-d", {31, 12, 0xE3, 0x07, 0, 0, 0, 0});
  // The minute comes before the hour, the reverse of the order in Set.
  AppendField(expected, u"-t", {59, 23, 0, 0, 0, 0, 0, 0});
  // The kind comes first, then the count with its low byte first: 300 is 0x012C, hence 2C 01.
  AppendField(expected, u"-period", {22, 0x2C, 0x01, 0, 0, 0, 0, 0});
  EXPECT_EQ(Build(101, {&login, &jobs, &absent, &size, &date, &time, &period}), expected);
}

TEST(FieldRecord, AnEmptyTextIsWrittenAndAnAbsentOneIsNot) {
  StringOption label{u"-label"};
  EXPECT_EQ(Build(100, {&label}), Record(100));
  label.Set(u"");
  Bytes expected = Record(100);
  // The value is the NUL alone, which is how a reader tells an empty text from an absent one.
  AppendField(expected, u"-label", {0, 0});
  EXPECT_EQ(Build(100, {&label}), expected);
}

TEST(FieldRecord, ARecordThatDoesNotFitIsNotBuilt) {
  StringOption login{u"-l"};
  login.Set(u"abc");
  // The parts are the code, the field's length, "-l" with its NUL and "abc" with its NUL.
  const size_t whole = Build(10, {&login}).size();  // 2 + 2 + 6 + 8
  ASSERT_EQ(whole, 18u);
  // A text needs two bytes of room beyond its NUL.
  EXPECT_EQ(Build(10, {&login}, whole + 2).size(), whole);
  // One byte short of the room asked for gives 0, not a record cut off at the end.
  EXPECT_EQ(Build(10, {&login}, whole + 1).size(), 0u);
  // Without options the two bytes of the code are all that is needed, so one byte fails and two
  // are enough.
  EXPECT_EQ(Build(10, {}, 1).size(), 0u);
  EXPECT_EQ(Build(10, {}, 2), Record(10));
}

TEST(FieldRecord, RoundTripsEveryType) {
  StringOption login{u"-l"};
  // The character above U+FFFF takes two UTF-16 units, and both must come through unchanged.
  login.Set(u"user \U0001F600");
  StringListOption jobs{u"-j"};
  jobs.Set({u"one", u"two"});
  Int64Option id{u"-id"};
  id.Set(-5);
  Int64ListOption ids{u"-res"};
  ids.Set({1, -2, 0x7FFFFFFFFFFFFFFF});
  DateOption date{u"-d"};
  date.Set({1, 2, 2100});
  const Bytes record = Build(131, {&login, &jobs, &id, &ids, &date});

  StringOption login2{u"-l"};
  StringListOption jobs2{u"-j"};
  Int64Option id2{u"-id"};
  Int64ListOption ids2{u"-res"};
  DateOption date2{u"-d"};
  // The record has no "-t" field. That must neither fail the parse nor give the option a value.
  TimeOption time2{u"-t"};
  EXPECT_EQ(ParseFieldRecord(record.data(), record.size(), 131,
                             {&login2, &jobs2, &id2, &ids2, &date2, &time2}),
            record.size());
  EXPECT_EQ(login2.Value(), login.Value());
  EXPECT_EQ(jobs2.Values(), jobs.Values());
  EXPECT_EQ(id2.Value(), -5);
  EXPECT_EQ(ids2.Values(), ids.Values());
  EXPECT_EQ(date2.Value().year, 2100);
  EXPECT_FALSE(time2.HasValue());
}

// The return value has to be the whole size, so the parser must step over both the unknown name
// and the repeated one instead of stopping there.
TEST(FieldRecord, TheFirstOccurrenceOfANameWins) {
  Bytes record = Record(10);
  Bytes first, second;
  AppendText(first, u"first");
  AppendText(second, u"second");
  AppendField(record, u"-l", first);
  AppendField(record, u"-unknown", second);
  AppendField(record, u"-l", second);
  StringOption login{u"-l"};
  EXPECT_EQ(ParseFieldRecord(record.data(), record.size(), 10, {&login}), record.size());
  EXPECT_EQ(login.Value(), u"first");
}

// Records that must not parse: each read stays inside its own field.
TEST(FieldRecord, MalformedRecordsParseToNothing) {
  // Several cases put a further field behind the damaged one. Its bytes would satisfy a parser
  // that reads too far, so only one that respects the field's length refuses them.
  struct Case {
    const char* what;
    Bytes record;
  };
  std::vector<Case> cases;
  cases.push_back({"one byte", {10}});
  cases.push_back({"another code", Record(11)});
  {
    Bytes record = Record(10);
    // Only the six bytes of "-l" and its NUL follow, not the 40 announced.
    AppendU16(record, 40);  // L past the end
    AppendText(record, u"-l");
    cases.push_back({"length past the end", record});
  }
  {
    Bytes record = Record(10);
    // Three bytes hold the "-" and half of the "l".
    AppendU16(record, 3);  // the name's NUL lies beyond L
    AppendText(record, u"-l");
    cases.push_back({"name longer than its field", record});
  }
  {
    // A text value whose NUL is only in the next field.
    Bytes record = Record(10);
    // One unit without a NUL. Reading on, a parser would find one after the name "-x" in the next
    // field.
    Bytes value = {'a', 0};
    AppendField(record, u"-l", value);
    AppendField(record, u"-x", {});
    cases.push_back({"text without NUL in its field", record});
  }
  {
    Bytes record = Record(10);
    // Reading eight bytes would take in the next field's length and the first unit of its name.
    AppendField(record, u"-size", {1, 2, 3, 4});
    AppendField(record, u"-x", {5, 6, 7, 8});
    cases.push_back({"number shorter than eight bytes", record});
  }
  {
    Bytes value;
    // Three elements announced, one present. The next field's length and name would read as a
    // second text, and its value as a third, "b".
    AppendU16(value, 3);
    AppendText(value, u"a");
    Bytes record = Record(10);
    AppendField(record, u"-j", value);
    AppendField(record, u"-x", {'b', 0, 0, 0});
    cases.push_back({"list with more elements than its field", record});
  }
  {
    Bytes value;
    AppendU16(value, 2);
    // Room for one number where two are announced; the following field is long enough to supply
    // the other eight bytes.
    value.insert(value.end(), 8, 0);
    Bytes record = Record(10);
    AppendField(record, u"-res", value);
    AppendField(record, u"-x", Bytes(8, 0));
    cases.push_back({"number list longer than its field", record});
  }
  {
    Bytes record = Record(10);
    // A single byte cannot hold the two-byte length of another field, and it must not be ignored
    // either.
    record.push_back(0);
    cases.push_back({"a trailing byte", record});
  }
  // The options are new for each case, so nothing set by one record can influence the next.
  for (const auto& c : cases) {
    StringOption login{u"-l"};
    Int64Option size{u"-size"};
    StringListOption jobs{u"-j"};
    Int64ListOption results{u"-res"};
    EXPECT_EQ(ParseFieldRecord(c.record.data(), c.record.size(), 10,
                               {&login, &size, &jobs, &results}),
              0u)
        << c.what;
  }
}

TEST(FieldRecord, TheCodeIsTheFirstTwoBytes) {
  const Bytes record = Record(0x1234);
  EXPECT_EQ(GetFieldRecordCode(record.data(), record.size()), 0x1234);
  // With fewer than two bytes there is no code to read, and the answer is 0.
  EXPECT_EQ(GetFieldRecordCode(record.data(), 1), 0);
}

// A final h or an 0x in front means hexadecimal, in either case of letter, and decimal reading
// stops at the first other character. "0x1" gives 0 although "0x1F" gives 31. Negative numbers
// wrap around in 64 bits.
TEST(FieldOptions, NumbersReadAsTheirForm) {
  const struct {
    const char16_t* text;
    uint64_t value;
  } cases[] = {
      {u"42", 42},   {u"0x1", 0},     {u"1Fh", 31},         {u"1fH", 31},
      {u"0x1F", 31}, {u"0X1f", 31},   {u"12abc", 12},        {u"abc", 0},
      {u"", 0},      {u"-5", static_cast<uint64_t>(-5)},    {u"ffffffffffffffffh", ~0ull},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << Utf16ToUtf8(c.text);
}

// taken counts the words used up, which can be 1 even when no value came of them. An absent value
// counts as valid, and first and second matter only where hasValue is true.
struct ParseCase {
  std::vector<const char*> arguments;
  size_t taken;
  bool hasValue;
  bool valid;
  int first;   // day, hour, kind
  int second;  // month, minute, N
};

// Days are checked against 31 and not against the month, so 31.2.2019 passes. Cut down to their
// fields, 257 would become day 1 and 67506 would become 67506 - 65536 = 1970, both in range; the
// first is held as day 0 instead, and both must be invalid.
TEST(FieldOptions, DatesParseAndCheck) {
  const ParseCase cases[] = {
      {{"31.2.2019"}, 1, true, true, 31, 2},  {{"1.1.1969"}, 1, true, false, 1, 1},
      {{"1.1"}, 1, false, true, 0, 0},        {{"31.13.2019"}, 1, true, false, 31, 13},
      {{"1.1.2100"}, 1, true, true, 1, 1},    {{"1.1.2101"}, 1, true, false, 1, 1},
      // Numbers too large for their bytes are not cut down into range.
      {{"257.1.2020"}, 1, true, false, 0, 1}, {{"1.1.67506"}, 1, true, false, 1, 1},
      {{}, 0, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    DateOption date{u"-d"};
    std::vector<std::u16string> arguments;
    for (const char* argument : c.arguments) arguments.push_back(Utf8ToUtf16(argument));
    EXPECT_EQ(date.ParseArgs(arguments), c.taken);
    EXPECT_EQ(date.HasValue(), c.hasValue);
    EXPECT_EQ(date.IsValid(), c.valid) << (c.arguments.empty() ? "" : c.arguments[0]);
    if (c.hasValue) {
      EXPECT_EQ(date.Value().day, c.first);
    }
  }
}

// Too large a number is held as 255, not as 0 as for a day, because 0 is a good hour and minute:
// 256:00 cut to a byte would pass as midnight.
TEST(FieldOptions, TimesParseAndCheck) {
  const ParseCase cases[] = {
      {{"23:59"}, 1, true, true, 23, 59}, {{"24:00"}, 1, true, false, 24, 0},
      {{"12:60"}, 1, true, false, 12, 60}, {{"12"}, 1, false, true, 0, 0},
      {{"256:00"}, 1, true, false, 255, 0}, {{"7:256"}, 1, true, false, 7, 255},
  };
  for (const auto& c : cases) {
    TimeOption time{u"-t"};
    std::vector<std::u16string> arguments;
    for (const char* argument : c.arguments) arguments.push_back(Utf8ToUtf16(argument));
    EXPECT_EQ(time.ParseArgs(arguments), c.taken);
    EXPECT_EQ(time.HasValue(), c.hasValue);
    EXPECT_EQ(time.IsValid(), c.valid) << c.arguments[0];
    if (c.hasValue) {
      EXPECT_EQ(time.Value().hour, c.first);
      EXPECT_EQ(time.Value().minute, c.second);
    }
  }
}

// A bare number means minutes, and the unit letter may be in either case, but the words must be in
// lower case. A text that is no period takes no words, whereas a bad date or time takes one. 65537
// and 4294967297 are one above 2^16 and 2^32; cut down they would pass as 1, so they are held as
// 0, which is invalid.
TEST(FieldOptions, PeriodsParseAndCheck) {
  const ParseCase cases[] = {
      {{"15"}, 1, true, true, kEveryMinutes, 15},
      {{"15m"}, 1, true, true, kEveryMinutes, 15},
      {{"2H"}, 1, true, true, kEveryHours, 2},
      {{"3d"}, 1, true, true, kEveryDays, 3},
      // A zero period would run again at once after every run.
      {{"0"}, 1, true, false, kEveryMinutes, 0},
      {{"0h"}, 1, true, false, kEveryHours, 0},
      {{"0D"}, 1, true, false, kEveryDays, 0},
      {{"5x"}, 0, false, true, 0, 0},
      {{"65537m"}, 1, true, false, kEveryMinutes, 0},
      {{"4294967297h"}, 1, true, false, kEveryHours, 0},
      {{"daily"}, 1, true, true, kDaily, 0},
      {{"Daily"}, 0, false, true, 0, 0},
      {{"weekly", "7"}, 2, true, true, kWeekly, 7},
      {{"weekly", "0"}, 2, true, false, kWeekly, 0},
      {{"weekly", "8"}, 2, true, false, kWeekly, 8},
      {{"weekly"}, 0, false, true, 0, 0},
      {{"monthly", "last"}, 2, true, true, kMonthly, kLastDayOfMonth},
      {{"monthly", "31"}, 2, true, true, kMonthly, 31},
      {{"monthly", "33"}, 2, true, false, kMonthly, 33},
      {{"monthly", "first"}, 0, false, true, 0, 0},
      {{"yearly", "1"}, 0, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    PeriodOption period{u"-period"};
    std::vector<std::u16string> arguments;
    for (const char* argument : c.arguments) arguments.push_back(Utf8ToUtf16(argument));
    // Every case here has at least one word, so the first can be read without a check.
    const std::string what = c.arguments[0] + std::string(c.arguments.size() > 1 ? " " : "") +
                             (c.arguments.size() > 1 ? c.arguments[1] : "");
    EXPECT_EQ(period.ParseArgs(arguments), c.taken) << what;
    EXPECT_EQ(period.HasValue(), c.hasValue) << what;
    EXPECT_EQ(period.IsValid(), c.valid) << what;
    if (c.hasValue) {
      EXPECT_EQ(period.Value().kind, c.first) << what;
      EXPECT_EQ(period.Value().count, c.second) << what;
    }
  }
}

TEST(FieldOptions, ListsEndAtAKnownOptionName) {
  StringListOption jobs{u"-j"};
  const auto arguments = Words({"a", "-op", "b", "-p", "c"});
  // The three words are "a", "-op" and "b"; "-p" ends the list because it is the name of an
  // option.
  EXPECT_EQ(jobs.ParseArgs(arguments), 3u);  // "-op" ends no list
  EXPECT_EQ(jobs.Values().size(), 3u);

  StringListOption none{u"-j"};
  // An option name right at the start leaves the list empty. That takes no words and, unlike an
  // absent date or period, is not valid.
  EXPECT_EQ(none.ParseArgs(Words({"-p", "x"})), 0u);
  EXPECT_FALSE(none.HasValue());
  EXPECT_FALSE(none.IsValid());

  Int64ListOption ids{u"-id"};
  EXPECT_EQ(ids.ParseArgs(Words({"1", "ffffffffffffffffh", "0x10", "-l"})), 3u);
  // The number with all bits set is taken as a word but left out of the values, so three words
  // give two numbers. "-l" ends the list.
  EXPECT_EQ(ids.Values(), (std::vector<int64_t>{1, 16}));
}

TEST(FieldOptions, AnAllBitsNumberLeavesTheOptionAbsent) {
  Int64Option size{u"-size"};
  // The word is used up although it gives no value, so that it is not read again as something
  // else.
  EXPECT_EQ(size.ParseArgs(Words({"0xFFFFFFFFFFFFFFFF"})), 1u);
  EXPECT_FALSE(size.HasValue());
}

TEST(FieldRecord, CommandLinesFillOptionsByTheirFirstUnusedName) {
  StringOption login{u"-l"};
  StringOption password{u"-p"};
  StringListOption jobs{u"-j"};
  PeriodOption period{u"-period"};
  const auto arguments =
      Words({"stray", "-j", "-p", "pw", "-l", "me", "-l", "other", "-period", "bad"});
  // Only "-l" and "-p" get a value. "stray" is passed over, "-j" finds another option's name where
  // its first element should be, the second "-l" meets an option already filled, and "bad" is no
  // period.
  EXPECT_EQ(ParseCommandLineOptions(arguments, {&login, &password, &jobs, &period}), 2u);
  EXPECT_EQ(login.Value(), u"me");
  EXPECT_EQ(password.Value(), u"pw");
  EXPECT_FALSE(jobs.HasValue());
  EXPECT_FALSE(period.HasValue());
}

TEST(FieldRecord, ValidationStopsAtTheFirstInvalidOption) {
  PeriodOption period{u"-period"};
  DateOption date{u"-d"};
  // No options at all is a failure, while options that are merely absent pass, as the next check
  // shows.
  EXPECT_FALSE(ValidateOptions({}));
  EXPECT_TRUE(ValidateOptions({&period, &date}));
  date.Set({1, 1, 1969});
  EXPECT_FALSE(ValidateOptions({&period, &date}));
}

}  // namespace
}  // namespace qv
