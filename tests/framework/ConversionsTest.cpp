/*
 * Checks the conversions between keys, texts, string objects, digests and file times. Tests that
 * need values rendered as text use a fixture that installs a small fake string master as a global
 * object; the other tests run without it. Errors are gathered by a ScopedErrorContext, opened
 * before the calls it is to watch, and often identified by the function name at the end of their
 * text. The time tests set TZ for the process and take their expected results from the system's
 * date command, so they depend on that command and on the zone being in force first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "TestObjects.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/services/UserStringMaster.h"
#include "framework/values/DaUTF8String.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringConversions.h"
#include "framework/values/StringMaster.h"
#include "framework/values/TimeConversions.h"
#include "framework/values/TypeBytebuf.h"
#include "platform/Format.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

// Stands in for the application's string master: keys print as their text,
// integers in decimal, strings as themselves, other objects as "object".
class CFakeStringMaster : public CStdFunc {
  QV_DECLARE_CLASS(CFakeStringMaster, CStdFunc)
 public:
  // Takes the value under PR_Def and returns the text as the default result. An object that is not
  // a string falls through to "object".
  void MObjToString(DaValueList& in, DaValueList& out) {
    const DaValue value = in.GetByKey(PR_Def);
    std::string text = "object";
    if (value.IsKey())
      text = value.GetKey().ToString();
    else if (value.IsInteger())
      text = qv::Int64ToString(value.GetInt());
    else if (auto* string = dynamic_cast<CDaString*>(value.GetPtr()))
      text = string->Text();
    out.SetDef(CStringToStdString(text));
  }
};

// Answers "M_Copy" with nothing.
class CNoCopy : public CStdFunc {
  QV_DECLARE_CLASS(CNoCopy, CStdFunc)
 public:
  // The method exists but leaves the output list empty, so a caller finds the method and still
  // gets no copy.
  void MCopy(DaValueList&, DaValueList&) {}
};

// Puts the fake where the conversions look up the string master. TearDown sets the null value
// again, since the global object would otherwise outlive the test and change later ones.
class WithStringMaster : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGlobalObject(CUserStringMaster::ClassKey(),
                    CreateObjectByClassKey(CFakeStringMaster::ClassKey()));
  }
  void TearDown() override { SetGlobalObject(CUserStringMaster::ClassKey(), DaValue()); }
};

DaValue StringValue(std::string_view text) { return DaValue(CSPtr(CStringToStdString(text))); }

}  // namespace

// The unnamed namespace is closed for these registrations and opened again below; its classes can
// still be named here. Methods are registered without their leading M. CreateObjectByClassKey is
// then able to make the two classes from their keys.
QV_REGISTER_CLASS(CFakeStringMaster)
QV_REGISTER_METHOD(CFakeStringMaster, ObjToString)
QV_REGISTER_CLASS(CNoCopy)
QV_REGISTER_METHOD(CNoCopy, Copy)

namespace {

// The hex text is two 64-bit words, each with its highest byte first, so bytes 0 to 7 print as
// 0706050403020100. NullCID has a text of its own and is not the all-zero key that CID() gives.
TEST(KeyConversions, IdentifierTextsRoundTrip) {
  const struct {
    CID id;
    const char* text;
  } cases[] = {
      {CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210), "0123456789ABCDEFFEDCBA9876543210"},
      {CID(std::array<uint8_t, 16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
       "07060504030201000F0E0D0C0B0A0908"},
      {NullCID, "44D6005D4449435BBBF419FDC8367C08"},
      {CID(), "00000000000000000000000000000000"},
      {CID("M_AddEventHandler"), "6576456464415F4D5D6C646E6148746E"},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    EXPECT_EQ(IDToStdString(c.id)->Text(), c.text);
    EXPECT_EQ(HexStrToID(c.text, false), c.id) << c.text;
    EXPECT_EQ(StrKeyToID(c.text), c.id) << c.text;
    EXPECT_FALSE(context.HasError()) << c.text;
  }
}

// Only the length is checked. A group is read up to its first character that is no hex digit:
// "0123456G" gives 0x00123456 and reports nothing. A wrong length gives NullCID, and the quiet
// flag merely holds back the error.
TEST(KeyConversions, HexStrToIDReadsFourGroupsOfEight) {
  const struct {
    const char* text;
    bool quiet;
    CID expected;
    bool reported;
  } cases[] = {
      {"0123456789abcdeffedcba9876543210", false,
       CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210), false},
      {"0123456G89ABCDEFFEDCBA9876543210", false,
       CID::FromWords(0x0012345689ABCDEF, 0xFEDCBA9876543210), false},
      {"0123456789ABCDEFFEDCBA987654321", false, NullCID, true},
      {"0123456789ABCDEFFEDCBA987654321", true, NullCID, false},
      {"0123456789ABCDEFFEDCBA98765432100", false, NullCID, true},
      {"", true, NullCID, false},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    EXPECT_EQ(HexStrToID(c.text, c.quiet), c.expected) << c.text;
    if (c.reported) {
      EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Wrong ID string length"});
    } else {
      EXPECT_FALSE(context.HasError()) << c.text;
    }
  }
}

// Texts of 5 to 16 characters are read as names and 32 characters as hex; the other lengths here
// give NullCID and an error. A 16th character is the printed checksum, so "M_AddEventHandl]" finds
// the key of "M_AddEventHandler", while the full 17-character name is refused.
TEST(KeyConversions, StrKeyToIDByLength) {
  const struct {
    std::string text;
    CID expected;
    bool reported;
  } cases[] = {
      {"", NullCID, true},
      {"PR_D", NullCID, true},
      {"[CID]", NullCID, false},
      {"E_XYZ", CID("E_XYZ"), false},  // five characters read back as the name they print
      {"PR_Def", CID("PR_Def"), false},
      {"EATTR_METHOD_ID", CID("EATTR_METHOD_ID"), false},
      {"M_AddEventHandl]", CID("M_AddEventHandler"), false},
      {"M_RemoveEventHaU", CID("M_RemoveEventHandler"), false},
      {"M_AddEventHandle", CID("M_AddEventHandle"), false},
      {CID("a b").ToString(), CID("a b"), false},
      {"M_AddEventHandler", NullCID, true},
      {std::string(31, 'A'), NullCID, true},
      {std::string(33, 'A'), NullCID, true},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    EXPECT_EQ(StrKeyToID(c.text), c.expected) << c.text;
    EXPECT_EQ(context.HasError(), c.reported) << c.text;
    if (c.reported) {
      EXPECT_TRUE(context.ErrorTexts().at(0).ends_with(":StrKeyToID"));
    }
  }
}

TEST(KeyConversions, StrKeyToIDReadsBackEveryPrintedNameOfFiveOrMoreCharacters) {
  // The escape in the last name ends before y, which is no hex digit, so that name has six
  // characters.
  for (const char* name :
       {"E_XYZ", "PR_Key", "M_OnLocalizationChanged", "C_CStreamCharacteristics", "m_x\x01yz"}) {
    ScopedErrorContext context;
    const CID key(name);
    EXPECT_EQ(StrKeyToID(key.ToString()), key) << name;
    EXPECT_FALSE(context.HasError()) << name;
  }
}

// Unlike StrKeyToID, this accepts names of any length tried here, even the empty one, which gives
// CID() and not NullCID. Braces and hyphens around hex digits are dropped. A value that is not a
// string is first rendered by the master, so the integer 42 becomes the key named "42".
TEST_F(WithStringMaster, AbbrToID) {
  const CID id = CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210);
  const struct {
    const char* name;
    DaValue value;
    CID expected;
  } cases[] = {
      {"identifier text", StringValue("{01234567-89AB-CDEF-FEDC-BA9876543210}"), id},
      {"name", StringValue("PR_Def"), CID("PR_Def")},
      {"short name", StringValue("ab"), CID("ab")},
      {"empty text: the empty name", StringValue(""), CID()},
      {"key rendered by the master", DaValue(PR_Def), CID("PR_Def")},
      {"integer rendered by the master", DaValue(42), CID("42")},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    EXPECT_EQ(AbbrToID(c.value), c.expected) << c.name;
    EXPECT_FALSE(context.HasError()) << c.name;
  }
  ScopedErrorContext context;
  EXPECT_EQ(AbbrToID(DaValue()), NullCID);
  // The assertion guards back(), which must not be called on an empty vector.
  ASSERT_FALSE(context.ErrorTexts().empty());
  EXPECT_TRUE(context.ErrorTexts().back().ends_with(":AbbrToID"));
}

// The return value tells whether the key was replaced, and the result is written either way. Look
// at the return value and not at the result: the first identifier is replaced by NullCID, while
// NullCID itself comes back unchanged with false.
TEST(KeyConversions, LegacyIdentifiers) {
  const struct {
    CID id;
    bool legacy;
    CID result;
  } cases[] = {
      {CID::FromWords(0xF3BDCACCA95444D6, 0xBBF419FDC8367C08), true, NullCID},
      {CID("m_mSuperTrees"), true, CID("m_SuperTreesPtr")},
      {CID::FromWords(0x44844EEE0DA2C133, 0xF3FDCD81D9A269AD), true, CID("C_CSlnDoAssocSync")},
      {CID::FromWords(0x4664B6BDED3E7517, 0x8B2DD5E156894095), true, CID("C_CSyncTreeDoc")},
      {CID::FromWords(0xDA9B3C73BD964A7A, 0x8BE5733EC202DD1A), true, CID("C_CDaString")},
      {CID("m_SuperTreesPtr"), false, CID("m_SuperTreesPtr")},
      {NullCID, false, NullCID},
  };
  for (const auto& c : cases) {
    CID result;
    EXPECT_EQ(MapLegacyKeyID(c.id, result), c.legacy) << qv::IDToHexText(c.id);
    EXPECT_EQ(result, c.result) << qv::IDToHexText(c.id);
  }
}

TEST(KeyConversions, DigestsOfTypedValues) {
  CTTPtr<CTypeBytebuf> bytes(CreateObjectByClassKey(CTypeBytebuf::ClassKey()));
  // Three bytes without a closing zero. The string "abc" is hashed as six bytes, 61 00 62 00 63
  // 00, so its digest differs from this one.
  bytes->SetHwBuf("abc", 3);
  const struct {
    const char* name;
    CSPtr value;
    const char* md5;
  } cases[] = {
      {"string: its UTF-16LE bytes", CStringToStdString("abc"), "CE1473CF80C6B3FDA8E3DFC006ADC315"},
      {"empty string", CStringToStdString(""), "D41D8CD98F00B204E9800998ECF8427E"},
      {"byte buffer", bytes, "900150983CD24FB0D6963F7D28E17F72"},
      {"UTF-8 string with its zero byte", NewDaUTF8String("A"), "8214D1003F68A7D9B0356C0CBD7EEE1A"},
  };
  for (const auto& c : cases) {
    const CID digest = HWTypeToMD5(c.value.Get());
    // Built byte by byte because the usual key text reverses each group of eight bytes and would
    // not match a digest as commonly written.
    std::string inDigestOrder;
    for (uint8_t byte : digest.Bytes()) inDigestOrder += qv::Format("%02X", byte);
    EXPECT_EQ(inDigestOrder, c.md5) << c.name;
  }
  ScopedErrorContext context;
  EXPECT_EQ(HWTypeToMD5(nullptr), NullCID);
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_TRUE(context.ErrorTexts()[0].ends_with(":HWTypeToMD5"));
}

// A string object comes back as the same object, through a weak reference too, while other values
// are rendered into a new one. The null value is treated in two ways: ObjToDaString returns null
// quietly, StdStringToCString returns an empty text and reports an error. That last call therefore
// has to follow the check that nothing was reported.
TEST_F(WithStringMaster, StringObjectsAndTexts) {
  ScopedErrorContext context;
  CSPtr string = CStringToStdString("abc");
  EXPECT_EQ(StdStringToCString(string), "abc");
  EXPECT_EQ(StdStringToCString(DaValue(7)), "7");
  EXPECT_EQ(StdStringToCString(DaValue(M_Copy)), "M_Copy");
  EXPECT_EQ(StringToStdString()->Text(), "");
  EXPECT_EQ(ObjToDaString(string).Get(), string.Get());
  EXPECT_EQ(ObjToDaString(DaValue::Weak(string.Get())).Get(), string.Get());
  EXPECT_EQ(static_cast<CDaString*>(ObjToDaString(DaValue(5)).Get())->Text(), "5");
  EXPECT_FALSE(ObjToDaString(DaValue()));
  CSPtr rendered = ObjToString(DaValue(12));
  EXPECT_EQ(static_cast<CDaString*>(rendered.Get())->Text(), "12");
  EXPECT_FALSE(context.HasError());

  EXPECT_EQ(StdStringToCString(DaValue()), "");
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_TRUE(context.ErrorTexts()[0].ends_with(":StdStringToCString"));
}

// No fake master is installed here; it would render the map as plain "object". The entry line is
// indented by three spaces, and a weak reference renders the same as a strong one.
TEST(StringConversions, RenderingWithOptionsIsFullAndKeepsItsErrorsToItself) {
  ScopedErrorContext context;
  EXPECT_EQ(ObjToStringWithOptions(DaValue(M_Copy)), "M_Copy");  // completeness 7000
  CSPtr map = CreateObjectByClassKey(CUnivMap::ClassKey());
  map->LSet(M_Copy, 5);
  EXPECT_EQ(ObjToStringWithOptions(map),
            "Map(1) C_CUnivMap\n   M_Copy = 5");  // indent 1, raised by 2
  EXPECT_EQ(ObjToStringWithOptions(DaValue::Weak(map.Get())), "Map(1) C_CUnivMap\n   M_Copy = 5");
  EXPECT_FALSE(context.HasError());
}

// A strong reference yields a new object with equal content. A weak one yields another weak
// reference to the same object, so changes made through such a duplicate reach the original.
// Integers, keys and null come back equal.
TEST(ValueDuplicate, CopiesObjectsUnderStrongReferencesOnly) {
  ScopedErrorContext context;
  CSPtr string = CStringToStdString("abc");
  const DaValue copy = DaValue::Duplicate(string);
  ASSERT_TRUE(copy.IsStrong());
  EXPECT_NE(copy.GetPtr(), string.Get());
  EXPECT_EQ(static_cast<CDaString*>(copy.GetPtr())->Text(), "abc");

  const DaValue weak = DaValue::Weak(string.Get());
  const DaValue weakCopy = DaValue::Duplicate(weak);
  EXPECT_TRUE(weakCopy.IsWeak());
  EXPECT_EQ(weakCopy.GetPtr(), string.Get());
  for (const DaValue& value : {DaValue(7), DaValue(PR_Def), DaValue()})
    EXPECT_EQ(DaValue::Duplicate(value), value);
  EXPECT_FALSE(context.HasError());
}

// Neither declared nor registered as a class, so it has to be made with new and not by class key.
class CBareRoot : public CFunc {};

// An object that answers the copy with nothing and one that has no copy method end alike: a null
// value and the same error. Each case has its own context, so neither error shows up in the
// other's list.
TEST(ValueDuplicate, FailedCopiesGiveTheNullValue) {
  {
    ScopedErrorContext context;
    CSPtr object = CreateObjectByClassKey(CNoCopy::ClassKey());
    EXPECT_FALSE(DaValue::Duplicate(object).IsNotNull());
    EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"ObjResCopy is null"});
  }
  {
    ScopedErrorContext context;
    CSPtr object(new CBareRoot());  // a root object answers no method at all
    EXPECT_FALSE(DaValue::Duplicate(object).IsNotNull());
    EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"ObjResCopy is null"});
  }
}

// Runs the date command under the test's TZ.
std::string DateCommand(const std::string& arguments) {
  // The command line goes through the shell, so callers must quote arguments that contain spaces.
  // The child process inherits TZ from this one.
  std::FILE* pipe = popen(("date " + arguments).c_str(), "r");
  if (!pipe) return "<no date command>";
  char line[128] = {};
  // Only the first line is read, up to 127 characters. The pipe is closed before the result is
  // looked at, so it is closed on failure too.
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string text = read ? line : "<no output>";
  // The closing line break would make every comparison with a converted text fail.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Sets TZ for the lifetime of the object. The C library picks up a changed TZ reliably only
// through tzset, hence the call after each change. TZ belongs to the whole process, so two of
// these must not overlap in different threads.
class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) : m_Zone(std::in_place, "TZ", zone) { tzset(); }
  ~InTimeZone() {
    // Has to come before tzset: members are destroyed only after the destructor's body, so without
    // the reset tzset would read the test's zone once more. The optional exists to allow this
    // early end.
    m_Zone.reset();
    tzset();
  }

 private:
  std::optional<qv::test::ScopedEnvironment> m_Zone;
};

// File times count steps of 100 nanoseconds from the start of 1601.
constexpr int64_t kTicksPerSecond = 10000000;
// 134774 days of 86400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// The moment must not lie before 1601, or the sum is negative and wraps in the cast. The earliest
// one used, -8000000000, still leaves 3644473600 seconds.
uint64_t FileTimeOf(int64_t unixSeconds) {
  return static_cast<uint64_t>(unixSeconds + kSecondsFrom1601To1970) * kTicksPerSecond;
}

// POSIX rules, which need no zone database. Their sign runs against common usage: CET-1 is one
// hour ahead of UTC, IST-5:30 five and a half. M3.5.0 is the last Sunday of March, and /3 moves
// the change to three o'clock.
const char* const kZones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30",
                              "UTC0"};

struct Layout {
  // In order: the sequence of the parts, the date separator and the time separator. Sequence 0 is
  // month, day, year; 1 is day, month, year; 2 is year, month, day.
  qv::DateConventions conventions;
  const char* dateFormat;  // the same layout for the date command
};

// The last layout uses a percent sign as separator, which must come out literally; the date
// command needs it doubled.
const Layout kLayouts[] = {
    {{1, ".", ":"}, "+%d.%m.%Y %H:%M"},
    {{0, "/", ":"}, "+%m/%d/%Y %H:%M"},
    {{2, "-", ":"}, "+%Y-%m-%d %H:%M"},
    {{2, "%", "h"}, "+%Y%%%m%%%d %Hh%M"},
};

TEST(TimeConversions, LocalTextsAgreeWithTheDateCommand) {
  // The second and third moments lie on either side of the spring change in the CET zone: 01:59 is
  // followed by 03:00. Others lie before 1970, at the last second of 2023 and at the start of the
  // year 3000.
  const int64_t moments[] = {0,          1711846799, 1711846800,  1720000000,
                             1704067199, 1730595600, -8000000000, 32503680000};
  for (const char* zone : kZones) {
    InTimeZone inZone(zone);
    for (const int64_t seconds : moments) {
      for (const Layout& layout : kLayouts) {
        const std::string where =
            std::string(zone) + " @" + std::to_string(seconds) + " " + layout.dateFormat;
        std::string text;
        // The added ticks are just under half a second, so a moment at second 59 stays within its
        // minute.
        const uint64_t fileTime =
            FileTimeOf(seconds) + 4999999;  // below the minute's end: seconds are cut
        ASSERT_EQ(FILETIMEToLocalStringFullHour(fileTime, text, &layout.conventions), 1) << where;
        const std::string expected =
            DateCommand("-d @" + std::to_string(seconds) + " '" + layout.dateFormat + "'");
        EXPECT_EQ(text, expected) << where;

        uint64_t parsed = 0;
        // Reads the text back. Seconds are not in it, so the expected time is cut to the minute.
        // The double remainder keeps this right before 1970: -8000000000 % 60 is -20, which
        // becomes 40, and taking off 40 seconds goes back to the minute's start and not forward.
        ASSERT_EQ(DaStringToSystemTime(text, parsed, &layout.conventions), 1) << where;
        EXPECT_EQ(static_cast<int64_t>(parsed),
                  (seconds - ((seconds % 60) + 60) % 60 + kSecondsFrom1601To1970) * kTicksPerSecond)
            << where;
      }
    }
  }
}

// Leading and repeated spaces and single digits are accepted. Parts out of range are refused and
// not carried over: 30 February does not become 1 March, and 24:00 is not the next midnight. The
// sequence decides which part is the month, so 13/01/2024 fails in sequence 0.
TEST(TimeConversions, ReadingLocalTexts) {
  InTimeZone inZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    const char* text;
    int order;
    const char* dateOfText;  // for the date command; null when the text is refused
  } cases[] = {
      {"29.02.2024", 1, "2024-02-29 00:00"},  // only a date: hour and minute 0
      {"31.03.2024 03:00", 1, "2024-03-31 03:00"},
      {"  5.7.2024   9:05", 1, "2024-07-05 09:05"},
      {"12/25/2023 7:05", 0, "2023-12-25 07:05"},
      {"2023.12.25 23:59", 2, "2023-12-25 23:59"},
      {"01.13.2024 10:00", 1, nullptr},  // month 13
      {"13/01/2024 10:00", 0, nullptr},
      {"30.02.2024", 1, nullptr},
      {"25.12.2023 24:00", 1, nullptr},
      {"25.12.2023 10:60", 1, nullptr},
      {"25.12", 1, nullptr},
      {"", 1, nullptr},
  };
  for (const auto& c : cases) {
    const qv::DateConventions conventions{c.order, c.order == 0 ? "/" : ".", ":"};
    uint64_t fileTime = 0;
    const int answer = DaStringToSystemTime(c.text, fileTime, &conventions);
    if (!c.dateOfText) {
      EXPECT_EQ(answer, 0) << c.text;
      continue;
    }
    ASSERT_EQ(answer, 1) << c.text;
    // The date command reads the text in the same TZ and prints seconds since 1970. If it fails,
    // its placeholder text makes stoll throw, which fails the test.
    const int64_t seconds = std::stoll(DateCommand(std::string("-d '") + c.dateOfText + "' +%s"));
    EXPECT_EQ(fileTime, FileTimeOf(seconds)) << c.text;
  }
}

TEST(TimeConversions, TimesOutOfRangeAndMissingConventions) {
  InTimeZone inZone("UTC0");
  const qv::DateConventions conventions;
  std::string text = "unchanged";
  qv::CalendarTime local;
  // The first value that no longer fits a signed 64-bit integer. The answer is 0, but the text is
  // still replaced, by the printed form of a 17-character key name: "out_of_range_ti" and a
  // checksum, 109 + 101 = 210, 210 % 62 + 64 = 88, an X.
  EXPECT_EQ(FileTimeToLocalText(0x8000000000000000ull, local, text), 0);
  EXPECT_EQ(text, CID("out_of_range_time").ToString());
  text.clear();
  EXPECT_EQ(FILETIMEToLocalStringFullHour(0xFFFFFFFFFFFFFFFFull, text, &conventions), 0);
  EXPECT_EQ(text, CID("out_of_range_time").ToString());

  // An unknown sequence still answers 1 and leaves the text alone, so the answer by itself does
  // not prove that a text was written.
  const qv::DateConventions otherOrder{7, ".", ":"};
  text = "unchanged";
  EXPECT_EQ(FILETIMEToLocalStringFullHour(FileTimeOf(0), text, &otherOrder), 1);
  EXPECT_EQ(text, "unchanged");

  // Opened only now, so it holds just the two errors for missing conventions, in the order of the
  // calls.
  ScopedErrorContext context;
  uint64_t fileTime = 0;
  EXPECT_EQ(FILETIMEToLocalStringFullHour(FileTimeOf(0), text, nullptr), 0);
  EXPECT_EQ(DaStringToSystemTime("01.01.2024", fileTime, nullptr), 0);
  ASSERT_EQ(context.ErrorTexts().size(), 2u);
  EXPECT_TRUE(context.ErrorTexts()[0].ends_with(":FILETIMEToLocalStringFullHour"));
  EXPECT_TRUE(context.ErrorTexts()[1].ends_with(":DaStringToSystemTime"));
}

}  // namespace
