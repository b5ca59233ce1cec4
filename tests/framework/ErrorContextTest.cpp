/*
 * Covers the life of an error from report to display. Reporting functions append items to the
 * error of the current context; contexts stack, and when one ends its error goes with it, shown in
 * a box if that context has automatic reporting on. The second half builds error objects directly
 * and checks the text made from them at different completeness levels. Message boxes land in a
 * RecordingErrorBox, which has to be declared before the contexts so that it is still there when
 * they end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/containers/UnivMap.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "framework/errors/StdError.h"
#include "framework/values/DaString.h"
#include "framework/values/ShortDateTimeText.h"
#include "framework/values/StringConversions.h"
#include "framework/values/TimeConversions.h"
#include "platform/Clipboard.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/RecordingErrorBox.h"

namespace {

// Null as long as nothing has been reported in the context, so callers check it before use.
CStdError* ErrorOf(const ScopedErrorContext& context) { return context.Context()->Error(); }

std::string Text(const DaValue& value) {
  // A missing attribute or one of another type gives a marker text instead of a crash, so the
  // comparison fails with something readable.
  const auto* string = dynamic_cast<const CDaString*>(value.GetPtr());
  return string ? string->Text() : "<no string>";
}

using qv::test::MakeError;
DaValue String(const char* text) { return qv::test::StringValue(text); }

// Goes through the same conversions to local time as the error text, so the expectation holds in
// whatever time zone the tests run. The text stays empty if the conversion fails.
std::string TimeText(const DaValue& fileTime) {
  qv::CalendarTime local;
  std::string text;
  if (FileTimeToLocalText(static_cast<uint64_t>(fileTime.GetInt()), local, text))
    ShortDateTimeText(local.year, local.month, local.day, local.hour, local.minute, text);
  return text;
}

}  // namespace

TEST(ErrorContext, TheReportingEntryPointsAddOneItemEach) {
  // The codes show how a system code is stored. A positive Win32 code is wrapped into an HRESULT,
  // 5 to 80070005; zero stays 0; a negative one keeps its bits, -5 to FFFFFFFB. The value is held
  // as a positive 64-bit number, without sign extension, so the expected values are widened from
  // unsigned literals.
  struct Case {
    const char* name;
    std::function<void()> report;
    std::vector<std::pair<CID, DaValue>> attributes;  // string objects compared by text
  } cases[] = {
      {"general",
       [] { AddGeneralError("General Error: f.cpp:1:C::M"); },
       {{EATTR_SEVERITY, 9000}, {EATTR_PLACE_CTX_STR, String("General Error: f.cpp:1:C::M")}}},
      {"message",
       [] { AddErrorMessage("disk full"); },
       {{EATTR_SEVERITY, 9000}, {EATTR_MSG_TXT, String("disk full")}}},
      {"hresult",
       [] { AddHResultError(0x80004005); },
       {{EATTR_CODE, E_HRESULT}, {EATTR_HRESULT, int64_t{0x80004005}}}},
      {"win32 code",
       [] { AddHResultErrorWithSeverity(5); },
       {{EATTR_CODE, E_HRESULT}, {EATTR_SEVERITY, 7000}, {EATTR_HRESULT, int64_t{0x80070005}}}},
      {"zero code",
       [] { AddHResultErrorWithSeverity(0); },
       {{EATTR_CODE, E_HRESULT}, {EATTR_SEVERITY, 7000}, {EATTR_HRESULT, 0}}},
      {"negative code",
       [] { AddHResultErrorWithSeverity(-5); },
       {{EATTR_CODE, E_HRESULT}, {EATTR_SEVERITY, 7000}, {EATTR_HRESULT, int64_t{0xFFFFFFFB}}}},
      {"hresult message",
       [] { AddHResultErrorMessage(0x80070002, "a.txt"); },
       {{EATTR_CODE, E_HRESULT},
        {EATTR_HRESULT, int64_t{0x80070002}},
        {EATTR_MSG_TXT, String("a.txt")}}},
      {"file format", [] { AddWrongFileFormatError(); }, {{EATTR_CODE, E_WRONG_FILE_FORMAT}}},
  };
  for (const Case& c : cases) {
    ScopedErrorContext context;
    c.report();
    const std::vector<DaValueList> items = context.Items();
    ASSERT_EQ(items.size(), 1u) << c.name;
    // Two entries per attribute, so an entry point that adds an extra attribute fails here, even
    // if all the listed ones are right.
    EXPECT_EQ(items[0].Count(), 2 * c.attributes.size()) << c.name;
    for (const auto& [key, expected] : c.attributes) {
      const DaValue actual = items[0].LookupByKey(key);
      // The expected string is a different object from the reported one, and equality of reference
      // values goes by the object, so strings are compared by their text.
      if (expected.IsObject())
        EXPECT_EQ(Text(actual), Text(expected)) << c.name;
      else
        EXPECT_EQ(actual, expected) << c.name << " " << key.ToString();
    }
  }
}

TEST(ErrorContext, ErrorsAppendItemsAndMergeTheirAttributesWithDefaultsOnlyInTheMap) {
  ScopedErrorContext context;
  AddError(DaValueList{EATTR_CODE, E_GENERAL});
  CStdError* error = ErrorOf(context);
  ASSERT_NE(error, nullptr);
  // The reported item has no severity, so 8000 is the default that the error keeps in its own map.
  EXPECT_EQ(error->GetMember(EATTR_SEVERITY), DaValue(8000));
  const DaValue stamp = error->GetMember(EATTR_TIMESTAMP);
  EXPECT_TRUE(stamp.IsInteger());

  AddGeneralError("General Error: second");  // added although an error is pending
  const std::vector<DaValueList> items = context.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].LookupByKey(EATTR_CODE), DaValue(E_GENERAL));
  // The defaults must not leak into the items, which hold just what was reported.
  EXPECT_FALSE(items[0].FindByKey(EATTR_SEVERITY));
  EXPECT_FALSE(items[0].FindByKey(EATTR_TIMESTAMP));
  EXPECT_EQ(items[1].LookupByKey(EATTR_SEVERITY), DaValue(9000));
  // The second item's severity takes the place of the default. It brings no EATTR_CODE, so the
  // code from the first item stays.
  EXPECT_EQ(error->GetMember(EATTR_SEVERITY), DaValue(9000));
  EXPECT_EQ(error->GetMember(EATTR_CODE), DaValue(E_GENERAL));
  EXPECT_EQ(error->GetMember(EATTR_TIMESTAMP), stamp);  // set once
  EXPECT_EQ(GetErrorSeverity(error), 9000);
}

TEST(ErrorContext, APendingErrorSkipsDispatchUntilItsContextEnds) {
  ScopedErrorContext outer;
  CSPtr map = CreateObjectByClassKey(CUnivMap::ClassKey());
  // One entry, so a call that does run answers 1 and can't be mistaken for a skipped one.
  map->LSet(M_Copy, 1);
  {
    ScopedErrorContext inner;
    AddGeneralError("General Error: stop");
    DaValueList in{M_GetKeyCount}, out;
    Invoke(map, in, out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(inner.Items().size(), 1u);  // a skipped call adds no trail
  }
  // The inner context has ended and its error with it, so the same call now reaches the map.
  EXPECT_EQ(InvokeGet(map.Get(), M_GetKeyCount), DaValue(1));
  EXPECT_FALSE(outer.HasError());  // errors never pass to the context below
}

TEST(ErrorContext, ContextsStackAndOnlyTheCurrentOneEnds) {
  ScopedErrorContext below;
  // Creating a context does not make it current; that takes Register.
  CTTPtr<CStdCtx> above = CStdCtx::Create();
  CStdCtx::Register(above.Peek());
  EXPECT_EQ(CStdCtx::Current(), above.Peek());
  CStdCtx::Unregister(below.Context());  // not the current one: nothing happens
  EXPECT_EQ(CStdCtx::Current(), above.Peek());
  CStdCtx::Register(above.Peek());  // already current: nothing happens
  CStdCtx::Unregister(above.Peek());
  // One Unregister is enough after two calls to Register, which shows that the second one did not
  // stack the context again.
  EXPECT_EQ(CStdCtx::Current(), below.Context());
  CStdCtx::Unregister(above.Peek());
  EXPECT_EQ(CStdCtx::Current(), below.Context());
}

TEST(ErrorContext, TheAutomaticReportSwitchIsTheContextsOwn) {
  const struct {
    DaValue value;
    int64_t expected;
  } cases[] = {{1, 1}, {2, 0}, {0, 0}, {M_Copy, 0}, {DaValue(), 0}};
  ScopedErrorContext reporting(ScopedErrorContext::Report::On);
  ScopedErrorContext inner;
  EXPECT_EQ(reporting.Context()->GetMember(m_bAutoReport), DaValue(1));
  EXPECT_EQ(inner.Context()->GetMember(m_bAutoReport), DaValue(0));  // not inherited
  for (const auto& c : cases) {
    inner.Context()->LSet(m_bAutoReport, c.value);
    EXPECT_EQ(inner.Context()->GetMember(m_bAutoReport), DaValue(c.expected));
  }
  EXPECT_EQ(reporting.Context()->GetMember(m_bAutoReport), DaValue(1));
}

TEST(ErrorContext, AReportingContextShowsOnlyItsOwnErrorsWhenItEnds) {
  // Declared outside the block because the box appears when the reporting context ends, which is
  // after the last statement inside it.
  RecordingErrorBox box;
  {
    ScopedErrorContext reporting(ScopedErrorContext::Report::On);
    {
      ScopedErrorContext quiet;
      AddGeneralError("General Error: inner");
    }
    // The quiet context dropped its error without a box and without handing it down to the
    // reporting one.
    EXPECT_TRUE(box.shown.empty());
    EXPECT_FALSE(reporting.HasError());
    AddGeneralError("General Error: outer");
  }
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_NE(box.shown[0].text.find("General Error: outer"), std::string::npos);
  EXPECT_EQ(box.shown[0].text.find("inner"), std::string::npos);
  EXPECT_EQ(box.shown[0].caption, CThreadGlobals::Instance().ApplicationName());
}

TEST(ErrorContext, AFailingMethodOfTheCurrentContextBecomesACtxFuncError) {
  ScopedErrorContext context;
  DaValueList in{CID("M_Nope")}, out;
  Invoke(context.Context(), in, out);
  const std::vector<DaValueList> items = context.Items();
  // A single item: an unknown method on an ordinary object gives a failure item and a trail item,
  // but the context's own failing method gets E_CTX_FUNC and no trail.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].LookupByKey(EATTR_CODE), DaValue(E_CTX_FUNC));
  EXPECT_EQ(items[0].LookupByKey(EATTR_SEVERITY), DaValue(9000));
}

TEST(ErrorContext, DetachingTakesTheErrorAndEndsTheContext) {
  ScopedErrorContext outer;
  CSPtr error;
  {
    ScopedErrorContext inner;
    AddGeneralError("General Error: kept");
    // The error moves into the caller's pointer, and the answer is a reference to that very
    // pointer. The inner context ends in this call and not at the closing brace, which is why the
    // outer one is already current on the next check.
    const CSPtr& answered = CStdCtx::DetachError(inner.Holder(), error);
    EXPECT_EQ(&answered, &error);
    EXPECT_EQ(CStdCtx::Current(), outer.Context());
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(static_cast<CStdError*>(error.Get())->ItemCount(), 1);
  EXPECT_FALSE(outer.HasError());
}

TEST(ErrorContext, HResultErrorBoxesLeaveOutMissingFiles) {
  // Codes 2 and 3 are the Win32 codes for a file and a path that were not found.
  const struct {
    int32_t win32Code;
    size_t boxes;
  } cases[] = {{2, 0}, {3, 0}, {5, 1}};
  for (const auto& c : cases) {
    RecordingErrorBox box;
    ScopedErrorContext outer;
    {
      ScopedErrorContext around;
      AddHResultErrorWithSeverity(c.win32Code);
      // The answer is 1 whether or not a box was shown, so it can't be used to tell the two apart.
      // The call also ends the context it is given.
      EXPECT_EQ(ShowHResultErrorBox(around.Holder()), 1);
      EXPECT_EQ(CStdCtx::Current(), outer.Context());
    }
    EXPECT_EQ(box.shown.size(), c.boxes) << c.win32Code;
    EXPECT_FALSE(outer.HasError());
  }
  ScopedErrorContext clean;
  EXPECT_EQ(ShowHResultErrorBox(clean.Holder()), 1);
}

TEST(ErrorTexts, CompletenessSelectsSummaryItemsAndLabels) {
  // An error with a single item. Its severity of 1000 marks it as informational, which keeps the
  // time stamp out of its text.
  const CSPtr hresult = MakeError({EATTR_CODE, E_HRESULT, EATTR_HRESULT, int64_t{0x80070005},
                                   EATTR_MSG_TXT, String("reading a.txt"), EATTR_SEVERITY, 1000});
  const std::string line = "system code, Access is denied. (80070005), reading a.txt";
  const std::string labelled =
      "EATTR_SEVERITY: 1000, code: system code, HRESULT: Access is denied. (80070005), "
      "EATTR_MSG_TXT: reading a.txt";

  const CSPtr general =
      MakeError({EATTR_PLACE_CTX_STR, String("General Error: f.cpp:7:C::M"), EATTR_SEVERITY, 9000});
  // Adds a second item of the kind that a dispatch level leaves behind, so the merged summary and
  // the separate items differ.
  Invoke2(general.Get(), M_AddError, EATTR_CLASS_ID, CID("C_CLeaf"), EATTR_METHOD_ID, CID("M_Run"));
  // The stamp is set when the error is made, so the expected text has to be built from the stored
  // value.
  const std::string time = TimeText(general->GetMember(EATTR_TIMESTAMP));
  // A long name's key prints as its first 15 characters and its checksum character.
  const std::string place = EATTR_PLACE_CTX_STR.ToString() + ": General Error: f.cpp:7:C::M";
  const std::string first = "EATTR_SEVERITY: 9000, " + place;
  const std::string second = "EATTR_CLASS_ID: {C_CLeaf}, EATTR_METHOD_ID: {M_Run}";
  const std::string summary =
      "EATTR_TIMESTAMP: " + time +
      ", EATTR_SEVERITY: 9000, EATTR_CLASS_ID: {C_CLeaf}, EATTR_METHOD_ID: {M_Run}, " + place;
  // Completeness picks the parts: 3000 gives the bare line, 5000 puts the time in front, 6000
  // lists each item with labels, and 7000 sets a labelled summary above that list. With one item
  // the summary equals the item, hence the doubled line for the first error.
  const struct {
    CFunc* error;
    int64_t completeness;
    std::string expected;
  } cases[] = {
      // An informational error prints without time stamp at every completeness.
      {hresult.Get(), 3000, line},
      {hresult.Get(), 5000, line},
      {hresult.Get(), 6000, labelled},
      {hresult.Get(), 7000, labelled + "\n" + labelled},
      {hresult.Get(), 9000, labelled + "\n" + labelled},
      // The trail items are left out below full completeness.
      {general.Get(), 3000, "General Error: f.cpp:7:C::M"},
      {general.Get(), 5000, time + ", General Error: f.cpp:7:C::M"},
      {general.Get(), 6000, first + "\n" + second},
      {general.Get(), 7000, summary + "\n" + first + "\n" + second},
      {general.Get(), 9000, summary + "\n" + first + "\n" + second},
  };
  ScopedErrorContext context;
  for (const auto& c : cases)
    EXPECT_EQ(ErrorToText(c.error, c.completeness), c.expected) << c.completeness;
  // Making the text goes through method calls, so a failure on the way would show up here as a
  // pending error.
  EXPECT_FALSE(context.HasError());
}

TEST(ErrorTexts, SystemCodesKeepTheirOwnDigitsOutsideTheWin32Facility) {
  // The plain code 5 prints like 80070005 because it is turned into an HRESULT first. A code
  // without a system message falls back to "Error" and its hex digits, and EATTR_SE_CODE keeps its
  // label even in the short form.
  const struct {
    CID key;
    int64_t code;
    const char* expected;
  } cases[] = {
      {EATTR_HRESULT, 0x80070005, "Access is denied. (80070005)"},
      {EATTR_HRESULT, 5, "Access is denied. (80070005)"},
      {EATTR_HRESULT, 0x80004005, "Unspecified error (80004005)"},
      {EATTR_HRESULT, 0xC0000005, "Error c0000005"},
      {EATTR_SE_CODE, 0xE06D7363, "Structured Exception Code: Error e06d7363"},
  };
  ScopedErrorContext context;
  for (const auto& c : cases)
    EXPECT_EQ(ErrorToText(MakeError({c.key, c.code, EATTR_SEVERITY, 1000}).Get(), 3000),
              c.expected);
  EXPECT_FALSE(context.HasError());
}

TEST(ErrorTexts, TheUnhandledExceptionErrorReads) {
  ScopedErrorContext context;
  const CSPtr error =
      MakeError({EATTR_SEVERITY, 9000, EATTR_CODE, E_UNHANDLED_EXCEPTION, EATTR_SE_CODE,
                 int64_t{0xE06D7363}, EATTR_PLACE_CTX_STR, String("Function Call Error")});
  // The short form leaves the severity out and starts with the code, although the severity was
  // supplied first.
  EXPECT_EQ(ErrorToText(error.Get(), 3000),
            "unhandled exception, Structured Exception Code: Error e06d7363, Function Call Error");
}

TEST(ErrorTexts, MissingOptionsAndEmptyItemsHaveTheirTexts) {
  ScopedErrorContext context;
  const CSPtr error = MakeError({EATTR_SEVERITY, 1000});
  DaValueList in{M_ToString}, out;
  Invoke(error, in, out);
  EXPECT_EQ(context.ErrorTexts(),
            std::vector<std::string>{"PR_StreamCharacteristics is not supplied"});
  // Without this the pending error would make the calls below be skipped, and their texts would
  // come back missing.
  context.ReleaseError();

  const CSPtr empty = CreateObjectByClassKey(CStdErrorTrack::ClassKey());
  EXPECT_EQ(Text(InvokeSingleItemToString(error.Get(), DaValue(empty), DaValue(), DaValue())),
            "(unspecified error)");
  EXPECT_EQ(Text(IDToDisplayString(E_NO_THIS_FUNC)), "NoThisFunc");
  // A key without a display text of its own falls back to its name.
  EXPECT_EQ(Text(IDToDisplayString(CID("E_OTHER"))), "E_OTHER");
  EXPECT_FALSE(context.HasError());
}

TEST(ErrorBoxes, TheRoughBoxShowsTheFullTextAndWhereToReport) {
  RecordingErrorBox box;
  ScopedErrorContext context;
  const CSPtr error =
      MakeError({EATTR_SEVERITY, 9000, EATTR_PLACE_CTX_STR, String("General Error: rough")});
  // 42 is no real window; it has to arrive unchanged as the owner of the box.
  Invoke1(error.Get(), M_ShowRoughMessageBox, PR_HWND, 42);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].owner, 42);
  EXPECT_EQ(box.shown[0].buttons, qv::BoxButtons::Ok);
  // The box uses completeness 7000, so the summary and the items are both in it, followed by the
  // line on where to report.
  EXPECT_EQ(box.shown[0].text, ErrorToText(error.Get(), 7000) +
                                   "\r\nIf the problem persists please report to " +
                                   qv::ErrorReportDomain());
  EXPECT_FALSE(context.HasError());
}
