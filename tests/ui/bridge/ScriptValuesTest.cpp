/*
 * Checks how framework values cross to the page as JSON and come back, and how a script call and
 * its answer are worded. Integers go out as signed 32-bit numbers and come back unsigned, so -1
 * returns as 4294967295. A string object crosses as text, while other objects cross as a numbered
 * handle in a PageObjectTable, which is needed again to turn the handle back into the object.
 */
#include "ui/bridge/ScriptValues.h"

#include <gtest/gtest.h>

#include "framework/core/StdFunc.h"
#include "framework/values/StringObjects.h"
#include "ui/bridge/ScriptCall.h"

namespace qv {
namespace {

// Starts from an empty string, so the result is just what this one value appended. `own` decides
// whether a proxy made for an object keeps it alive.
std::string ScriptFormOf(const DaValue& value, PageObjectTable& objects, bool own = false) {
  std::string json;
  EXPECT_TRUE(AppendScriptValue(json, value, own, objects));
  return json;
}

TEST(ScriptValues, ProgramValuesReachThePageInTheirScriptForms) {
  PageObjectTable objects;
  // Integers lose their upper half: 4294967295 is 0xFFFFFFFF and reads as -1, and 0x100000005
  // leaves 5. In strings the control characters become four-digit escapes, while < passes
  // unchanged.
  const struct {
    const char* what;
    DaValue value;
    std::string json;
  } cases[] = {
      {"integer", DaValue(42), "42"},
      {"minus one", DaValue(-1), "-1"},
      {"above 2147483647: its low 32 bits, signed", DaValue(int64_t{4294967295}), "-1"},
      {"past 32 bits", DaValue(int64_t{0x100000005}), "5"},
      {"true", DaValue(true), "1"},
      {"key", DaValue(CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210)),
       "\"0123456789ABCDEFFEDCBA9876543210\""},
      {"null object", DaValue(), "null"},
      {"string object", DaValue(NewStringObject("a \"b\"\\\n\t<")), "\"a \\\"b\\\"\\\\\\u000A\\u0009<\""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    EXPECT_EQ(ScriptFormOf(entry.value, objects), entry.json);
  }
  // The string object crossed as text, so it took no handle.
  EXPECT_EQ(objects.Count(), 0u);
}

TEST(ScriptValues, TheNullKeyReachesThePageAsThirtyTwoDigits) {
  PageObjectTable objects;
  const std::string json = ScriptFormOf(DaValue(NullCID), objects);
  // 32 digits and two quotes make 34. The digits themselves are left open; they only have to be
  // upper-case hexadecimal.
  EXPECT_EQ(json.size(), 34u) << json;
  EXPECT_EQ(json.find_first_not_of("\"0123456789ABCDEF"), std::string::npos) << json;
}

TEST(ScriptValues, AnObjectBecomesAProxyThatKeepsItAliveOnlyWhenOwned) {
  PageObjectTable objects;
  CSPtr owned(new CStdFunc());
  CSPtr lent(new CStdFunc());
  // The first handle is the window's own object's.
  EXPECT_EQ(ScriptFormOf(DaValue(owned), objects, true), "{\"external\":2}");
  EXPECT_EQ(ScriptFormOf(DaValue(lent), objects, false), "{\"external\":3}");
  EXPECT_EQ(objects.Find(2).Get(), owned.Get());
  EXPECT_EQ(objects.Find(3).Get(), lent.Get());
  // Dropping the test's own references is what tells the two apart: the table still holds the
  // object under 2, while 3 now finds null.
  owned = CSPtr();
  lent = CSPtr();
  EXPECT_NE(objects.Find(2).Get(), nullptr);
  EXPECT_EQ(objects.Find(3).Get(), nullptr);
  objects.Release(2);
  EXPECT_EQ(objects.Find(2).Get(), nullptr);
}

TEST(ScriptValues, PageValuesComeBackAsFrameworkValuesOrNotAtAll) {
  PageObjectTable objects;
  CSPtr object(new CStdFunc());
  // This object gets handle 2, so the rows below that name 2 are refused for their form, such as
  // the extra member, and not because the handle is empty.
  objects.Add(object.Get(), true);
  // Whole numbers from -2147483648 to 4294967295 are accepted, which covers the signed and the
  // unsigned 32-bit range. Negative ones come back with 4294967296 added, so -2147483648 gives
  // 2147483648.
  const struct {
    const char* json;
    bool read;
    std::optional<int64_t> integer;  // the integer read, when one is
  } cases[] = {
      {"-1", true, 4294967295},
      {"0", true, 0},
      {"2147483647", true, 2147483647},
      {"4294967295", true, 4294967295},
      {"-2147483648", true, 2147483648},
      {"true", true, 1},
      {"false", true, 0},
      {"1.5", false, {}},
      {"4294967296", false, {}},
      {"-2147483649", false, {}},
      {"1e300", false, {}},
      {"[1]", false, {}},
      {"{\"a\":1}", false, {}},
      {"{}", false, {}},
      {"{\"external\":3}", false, {}},
      // A window without an object of its own has nothing under the first handle.
      {"{\"external\":1}", false, {}},
      {"{\"external\":2.5}", false, {}},
      {"{\"external\":\"2\"}", false, {}},
      {"{\"external\":2,\"more\":2}", false, {}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.json);
    const std::unique_ptr<JsonValue> script = JsonParse(entry.json);
    ASSERT_TRUE(script);
    // A marker value: a refused read must leave the output as it was, which the last check in the
    // loop confirms.
    DaValue value = DaValue::FromName("untouched");
    EXPECT_EQ(ReadScriptValue(*script, objects, value), entry.read);
    if (entry.integer) {
      EXPECT_TRUE(value.IsInteger());
      EXPECT_EQ(value.GetInt(), *entry.integer);
    } else {
      EXPECT_EQ(value.GetKey(), CID("untouched"));
    }
  }
}

TEST(ScriptValues, NullTextsAndProxiesComeBackAsWhatTheyStandFor) {
  PageObjectTable objects;
  CSPtr object(new CStdFunc());
  objects.Add(object.Get(), false);
  DaValue value = DaValue::FromName("untouched");
  // Null counts as read but does not touch the output, so the caller keeps whatever the value held
  // before.
  ASSERT_TRUE(ReadScriptValue(*JsonParse("null"), objects, value));
  EXPECT_EQ(value.GetKey(), CID("untouched"));
  ASSERT_TRUE(ReadScriptValue(*JsonParse("\"text\""), objects, value));
  std::string text;
  EXPECT_TRUE(GetStringObjectText(value, text));
  EXPECT_EQ(text, "text");
  ASSERT_TRUE(ReadScriptValue(*JsonParse("{\"external\":2}"), objects, value));
  // The table holds this object without owning it, yet the value read from the proxy takes a
  // strong reference.
  EXPECT_TRUE(value.IsStrong());
  EXPECT_EQ(value.GetPtr(), object.Get());
}

TEST(ScriptCall, ArgumentsTravelInTheirOrder) {
  PageObjectTable objects;
  std::string message;
  ASSERT_TRUE(WriteScriptCall("ExtRefreshView", {DaValue(1), DaValue(NewStringObject("b")), DaValue(3)}, false,
                              7, objects, message));
  EXPECT_EQ(message, R"({"call":"ExtRefreshView","args":[1,"b",3],"id":7})");
  // The call id is not cut to 32 bits as integer arguments are: 4294967296 is written in full.
  ASSERT_TRUE(WriteScriptCall("NoArguments", {}, false, 4294967296, objects, message));
  EXPECT_EQ(message, R"({"call":"NoArguments","args":[],"id":4294967296})");
}

TEST(ScriptCall, AnswersGiveTheResultOrTheErrorOfTheCall) {
  PageObjectTable objects;
  // An empty answer or an object made by the page still counts as success, with a null result. A
  // missing function has its own code, a throw gives E_FAIL with whatever source and message came
  // along, and text that is not JSON ends like a throw without details.
  const struct {
    const char* answer;
    HRESULT code;
    std::string error;
    std::optional<int64_t> integer;
  } cases[] = {
      {R"({"result":-1})", S_OK, "", 4294967295},
      {R"({"result":true})", S_OK, "", 1},
      {R"({})", S_OK, "", {}},
      {R"({"result":{"made":"by the page"}})", S_OK, "", {}},
      {R"({"missing":true})", DISP_E_UNKNOWNNAME, "JavaScript Function is not correct: Ext", {}},
      {R"({"threw":{"source":"about.htm:12","message":"Error: no"}})", E_FAIL,
       "JavaScript Function: Ext, source:about.htm:12, Error: no", {}},
      {R"({"threw":{}})", E_FAIL, "JavaScript Function: Ext", {}},
      {R"(not json)", E_FAIL, "JavaScript Function: Ext", {}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.answer);
    const ScriptCallOutcome outcome = ReadScriptAnswer("Ext", entry.answer, objects);
    EXPECT_EQ(outcome.code, entry.code);
    EXPECT_EQ(outcome.error, entry.error);
    EXPECT_EQ(outcome.result.IsInteger(), entry.integer.has_value());
    if (entry.integer) {
      EXPECT_EQ(outcome.result.GetInt(), *entry.integer);
    } else {
      EXPECT_FALSE(outcome.result.IsNotNull());
    }
  }
}

}  // namespace
}  // namespace qv
