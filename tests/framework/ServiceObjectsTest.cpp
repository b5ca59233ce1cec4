/*
 * Exercises small service objects of the framework through their method keys: text rendering, the
 * hiding of secret members, option holders, string joining, date masks, references, exit notices
 * and an order that follows a map. Helper classes registered here supply the objects to print and
 * a listener that writes down the events it gets. Most results are read back as text, and a
 * ScopedErrorContext collects the reported errors, so a test can demand either none or an exact
 * message. MapDynamicOrderTest keeps that context and its key objects in a fixture.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "framework/core/MemberKinds.h"
#include "framework/core/ObjectTag.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdError.h"
#include "framework/services/ApplicationConstantDefinition.h"
#include "framework/services/ExitNotificator.h"
#include "framework/services/MapDynamicOrder.h"
#include "framework/services/StdObjReference.h"
#include "framework/services/StreamCharacteristics.h"
#include "framework/services/StringCollectionOperator.h"
#include "framework/services/UserStringMaster.h"
#include "framework/values/DaString.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringConversions.h"
#include "framework/values/StringMaster.h"
#include "platform/Clipboard.h"
#include "platform/Format.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/RecordingErrorBox.h"

namespace {

// Its "M_ToString" fails, or answers nothing.
class CBadlyPrinted : public CStdFunc {
  QV_DECLARE_CLASS(CBadlyPrinted, CStdFunc)
 public:
  // When false, the method adds no error and also leaves the out list untouched, which is the case
  // of an empty answer.
  bool m_bFail = true;
  void MToString(DaValueList&, DaValueList&) {
    if (m_bFail) AddGeneralError("General Error: cannot print");
  }
};

// An account whose password is a secret member.
class CAccount : public CStdFunc {
  QV_DECLARE_CLASS(CAccount, CStdFunc)
 public:
  CSPtr m_sUser;
  // Nothing in the type marks it as secret; MEMBER_SECRET in its registration below does.
  CSPtr m_sPassword;
};
const CID kUserKey("m_sUser"), kPasswordKey("m_sPassword");

// Counts the notifications it gets.
class CListener : public CFuncWEvents {
  QV_DECLARE_CLASS(CListener, CFuncWEvents)
 public:
  // In order of arrival, which the tests compare as well.
  std::vector<std::string> m_Heard;
  void MOnBeforeDestruct(DaValueList&, DaValueList&) { m_Heard.push_back("before destruct"); }
  void MOnNewItem(DaValueList& in, DaValueList&) { m_Heard.push_back("new " + NameOf(in)); }
  void MOnRemoveItem(DaValueList& in, DaValueList&) { m_Heard.push_back("removed " + NameOf(in)); }

 private:
  // An event carries the key concerned as PR_Item of its in list.
  static std::string NameOf(const DaValueList& in) {
    std::string name;
    GetStringObjectText(in.LookupByKey(PR_Item), name);
    return name;
  }
};

}  // namespace

QV_REGISTER_CLASS(CBadlyPrinted)
QV_REGISTER_METHOD(CBadlyPrinted, ToString)
QV_REGISTER_CLASS(CAccount)
QV_REGISTER_MEMBER(CAccount, m_sUser, CStringMember, 0)
QV_REGISTER_MEMBER(CAccount, m_sPassword, CStringMember, MEMBER_SECRET)
QV_REGISTER_CLASS(CListener)
QV_REGISTER_METHOD(CListener, OnBeforeDestruct)
QV_REGISTER_METHOD(CListener, OnNewItem)
QV_REGISTER_METHOD(CListener, OnRemoveItem)

namespace {

// "M_ObjToString" of the global string master at the completeness (0: no options).
std::string ObjText(const DaValue& value, int64_t completeness) {
  DaValue options;
  // For 0 the options stay a null value, so the string master has to choose its own default.
  if (completeness != 0) options = DaValue(CSPtr(NewStreamCharacteristics(completeness)));
  return TextOf(RenderThroughStringMaster(value, options));
}

// How a text tells the object apart.
std::string Tag(CFunc* object) { return qv::Format("%x", ObjectTag(object)); }
// The low 32 bits in hex: 0x5555aabbcc10 gives "aabbcc10". These digits also end the full address,
// so one search finds both a whole and a shortened address in a text.
std::string Address(CFunc* object) {
  return qv::Format("%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
}

}  // namespace

TEST(UserStringMaster, PlainValuesPrintByCompleteness) {
  // Computed from the identifier, so the expected texts do not depend on its number.
  const std::string hex = qv::IDToHexText(EATTR_CODE);
  // An integer gains its 64-bit hex form at 9000, which is why -1 shows sixteen F digits. An
  // identifier goes from its number in braces to its name at 7000 and to both at 9000. A null
  // value is empty at 5000 and named at 7000, and a string object prints as its bare text even at
  // 9000.
  const struct {
    DaValue value;
    int64_t completeness;
    std::string expected;
  } cases[] = {
      {255, 5000, "255"},
      {255, 9000, "255(0xFF)"},
      {-1, 9000, "-1(0xFFFFFFFFFFFFFFFF)"},
      {255, 0, "255"},
      {EATTR_CODE, 0, "{" + hex + "}"},
      {EATTR_CODE, 5000, "{" + hex + "}"},
      {EATTR_CODE, 7000, "EATTR_CODE"},
      {EATTR_CODE, 9000, "EATTR_CODE{" + hex + "}"},
      {DaValue(), 5000, ""},
      {DaValue(), 7000, "(Undefined)"},
      {DaValue(CSPtr(CStringToStdString("text"))), 9000, "text"},
  };
  ScopedErrorContext context;
  for (const auto& c : cases) EXPECT_EQ(ObjText(c.value, c.completeness), c.expected) << c.expected;
  CSPtr options = NewStreamCharacteristics(5000);
  options->LSet(MM_Completeness, 0);  // zero counts as the default
  EXPECT_EQ(TextOf(RenderThroughStringMaster(EATTR_CODE, DaValue(options))), "{" + hex + "}");
  EXPECT_FALSE(context.HasError());
}

TEST(UserStringMaster, AnObjectPrintsOnceAndWeakReferencesInTheShortForm) {
  ScopedErrorContext context;
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  // A strong entry on itself: the map would outlive its CTTPtr unless this entry is taken out
  // again at the end. It also makes the rendering meet an object that is already being printed.
  map.Peek()->LSet(M_Copy, DaValue::Strong(map.Peek()));
  map.Peek()->LSet(M_Default, DaValue::Weak(map.Peek()));
  // The form of an object inside another's text. The letter put before it tells the kind of
  // reference, "a" for strong and "W" for weak.
  const std::string shortForm = "[C_CUnivMap(" + Tag(map.Peek()) + ")]";
  const std::string text = ObjText(DaValue(CSPtr(map)), 7000);
  // Keys print in the map's key order.
  const std::vector<DaValue> keys = KeysOf(map.Peek());
  ASSERT_EQ(keys.size(), 2u);
  std::string lines;
  for (const DaValue& key : keys)
    lines +=
        "\n  " + key.GetKey().ToString() + " = " + (key == DaValue(M_Copy) ? "a" : "W") + shortForm;
  EXPECT_EQ(text, "Map(2) C_CUnivMap" + lines);
  // A weak reference gets the short form even at the top, where a strong one prints the map in
  // full.
  EXPECT_EQ(ObjText(DaValue::Weak(map.Peek()), 5000), "W" + shortForm);
  EXPECT_EQ(text.find(Address(map.Peek())), std::string::npos) << "a text shows no heap address";
  EXPECT_FALSE(context.HasError());
  map.Peek()->LSet(M_Copy, DaValue());  // ends the cycle
}

TEST(UserStringMaster, AFailedOrEmptyRenderingHasItsTextAndLeavesNoError) {
  ScopedErrorContext context;
  CTTPtr<CBadlyPrinted> object = MakeNewObject<CBadlyPrinted>();
  // The failure turns into text and its error is swallowed, so rendering an object for a message
  // cannot itself put an error into the caller's context.
  EXPECT_EQ(ObjText(DaValue(CSPtr(object)), 5000), "(Failed on MToString)");
  object.Peek()->m_bFail = false;
  EXPECT_EQ(ObjText(DaValue(CSPtr(object)), 5000), "(MToString Empty)");
  EXPECT_FALSE(context.HasError());
}

TEST(UserStringMaster, ClassNamesOfValues) {
  ScopedErrorContext context;
  CSPtr map = CreateObjectByClassKey(CUnivMap::ClassKey());
  EXPECT_EQ(TextOf(ObjToHWClassName(map)), "C_CUnivMap");
  // An integer and a null value get the same answer, with no error reported.
  EXPECT_EQ(TextOf(ObjToHWClassName(7)), "(not a func)");
  EXPECT_EQ(TextOf(ObjToHWClassName(DaValue())), "(not a func)");
}

TEST(Secrets, NoTextFormShowsASecretMember) {
  // Takes the place of the error box, so the test can read what would have been shown.
  RecordingErrorBox box;
  ScopedErrorContext context;
  CTTPtr<CAccount> account = MakeNewObject<CAccount>();
  account.Peek()->LSet(kUserKey, DaValue(CSPtr(CStringToStdString("alice"))));
  account.Peek()->LSet(kPasswordKey, DaValue(CSPtr(CStringToStdString("hunter2"))));
  const std::string full = ObjToStringWithOptions(DaValue(CSPtr(account)));
  // The user name must appear, since the absence of the password would prove nothing if the
  // members were not printed at all.
  EXPECT_NE(full.find("alice"), std::string::npos);
  EXPECT_EQ(full.find("hunter2"), std::string::npos);

  const CSPtr error = CreateObjectByClassKey(CStdError::ClassKey());
  // The message is the account object itself, not a text, so the error has to render it and could
  // show the password at each completeness tried below.
  Invoke2(error.Get(), M_AddError, EATTR_SEVERITY, 9000, EATTR_MSG_TXT, DaValue(CSPtr(account)));
  for (int64_t completeness : {3000, 5000, 7000, 9000})
    EXPECT_EQ(ErrorToText(error.Get(), completeness).find("hunter2"), std::string::npos)
        << completeness;
  InvokeGet(error.Get(), M_ShowErrorBoxForThisError);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text.find("hunter2"), std::string::npos);
  // Showing the box also puts the text on the clipboard, a second way out that needs the same
  // check.
  EXPECT_NE(qv::ReadClipboardText().find("alice"), std::string::npos);
  EXPECT_EQ(qv::ReadClipboardText().find("hunter2"), std::string::npos);
  // The dump's output is not examined, only that it runs without an error.
  account.Peek()->Dump();
  EXPECT_FALSE(context.HasError());
}

TEST(StreamCharacteristics, HoldsOptionsButAnswersNoMapMethod) {
  ScopedErrorContext context;
  CSPtr options = NewStreamCharacteristics(7000);
  options->LSet(MM_IndentSize, 4);
  EXPECT_EQ(options->GetMember(MM_Completeness), DaValue(7000));
  EXPECT_EQ(options->GetMember(MM_IndentSize), DaValue(4));
  // Members can be set and read as in a map, yet a map's method key finds no handler here.
  InvokeGet(options.Get(), M_GetKeyCount);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Method not found"});
}

TEST(StringCollectionOperator, JoinsTextsWithLineFeedsBetween) {
  ScopedErrorContext context;
  CTTPtr<CStringCollectionOperator> joiner = MakeNewObject<CStringCollectionOperator>();
  // The line feed stands between texts, not after them: one text stays as it is, and an empty list
  // gives an empty text.
  const struct {
    std::vector<const char*> texts;
    const char* expected;
  } cases[] = {{{"a", "b", "c"}, "a\nb\nc"}, {{}, ""}, {{"one"}, "one"}};
  for (const auto& c : cases) {
    CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
    for (const char* text : c.texts) list.Peek()->AddTail(DaValue(CSPtr(CStringToStdString(text))));
    CSPtr joined;
    CStringCollectionOperator::StringListToStringBuf(joiner.Peek(), joined, list.Peek());
    EXPECT_EQ(TextOf(DaValue(joined)), c.expected);
  }
  EXPECT_FALSE(context.HasError());
  // A fresh, null buffer, to show that a null list is reported and leaves the buffer unset.
  CSPtr joined;
  CStringCollectionOperator::StringListToStringBuf(joiner.Peek(), joined, nullptr);
  EXPECT_FALSE(joined);
  EXPECT_TRUE(context.HasError());
}

TEST(StringCollectionOperator, MissingParametersAreNamed) {
  CTTPtr<CStringCollectionOperator> joiner = MakeNewObject<CStringCollectionOperator>();
  const DaValue text(CSPtr(CStringToStdString("x")));
  const struct {
    // Names and values alternate, and the method to call closes the list.
    DaValueList in;
    std::string expected;
  } cases[] = {
      {DaValueList{PR_StringBuf, text, M_AddStringToStringBuf},
       "PR_Item parameter is not supplied"},
      {DaValueList{PR_Item, text, M_AddStringToStringBuf},
       "PR_StringBuf parameter is not supplied"},
      {DaValueList{PR_Item, 5, PR_StringBuf, text, M_AddStringToStringBuf},
       ":CStringCollectionOperator::MAddStringToStringBuf"},
  };
  // A copy, so whatever the call does to its list leaves the const table alone.
  for (auto c : cases) {
    ScopedErrorContext context;
    InvokeNoResult(joiner.Peek(), c.in);
    const std::vector<std::string> reported = context.ErrorTexts();
    ASSERT_EQ(reported.size(), 1u);
    // Compares the end only, because the reported text may begin with more. The last row has an
    // integer where a text is needed, and its message names the method instead of a parameter.
    EXPECT_TRUE(reported[0].ends_with(c.expected)) << reported[0];
  }
}

TEST(ApplicationConstantDefinition, DateOrdersGiveMaskAndPattern) {
  // A leading zero is optional in month and day. For "12" the first branch takes the 1, fails at
  // the separator, and the second branch then matches the whole. The year runs from 1900 to 2099.
  const std::string month = "(0?\\d|1[0-2])", day = "([0-2]?\\d|3[0-1])",
                    year = "([1][9]\\d\\d|[2][0]\\d\\d)";
  // The leading dot matches the blank between date and time; hours run to 23 and minutes to 59.
  const std::string clock = ".([0-1]?\\d|2[0-3]):([0-5]?\\d)$";
  const struct {
    // The first number is the date order: 0 puts the month first, 1 the day and 2 the year. The
    // date separator and the time separator follow.
    qv::DateConventions conventions;
    std::string mask;
    std::string pattern;
    std::string sample;
  } cases[] = {
      {{1, ".", ":"},
       "DD.MM.YYYY hh:mm",
       "^" + day + "." + month + "." + year + clock,
       "24.12.2023 13:45"},
      {{0, "/", ":"},
       "MM/DD/YYYY hh:mm",
       "^" + month + "/" + day + "/" + year + clock,
       "12/24/2023 13:45"},
      {{2, "-", ":"},
       "YYYY-MM-DD hh:mm",
       "^" + year + "-" + month + "-" + day + clock,
       "2023-12-24 13:45"},
  };
  ScopedErrorContext context;
  for (const auto& c : cases) {
    CTTPtr<CApplicationConstantDefinition> constants =
        MakeNewObject<CApplicationConstantDefinition>();
    // Mask and pattern are null until the strings have been set.
    EXPECT_EQ(constants.Peek()->Pattern(), nullptr);
    constants.Peek()->SetDateTimeStrings(c.conventions);
    ASSERT_NE(constants.Peek()->Mask(), nullptr);
    EXPECT_EQ(constants.Peek()->Mask()->Text(), c.mask);
    EXPECT_EQ(constants.Peek()->Pattern()->Text(), c.pattern);
    EXPECT_EQ(constants.Peek()->Conventions().dateOrder, c.conventions.dateOrder);
    // Proves the pattern usable as a regular expression, beyond the comparison of its text.
    EXPECT_TRUE(std::regex_match(c.sample, std::regex(c.pattern))) << c.sample;
  }
  EXPECT_FALSE(context.HasError());

  CTTPtr<CApplicationConstantDefinition> constants =
      MakeNewObject<CApplicationConstantDefinition>();
  // 3 lies outside the orders 0 to 2: one error is reported and no strings are made.
  constants.Peek()->SetDateTimeStrings({3, ".", ":"});
  EXPECT_EQ(constants.Peek()->Pattern(), nullptr);
  EXPECT_EQ(context.ErrorTexts().size(), 1u);
  // Empties the context, so that the last check speaks of the locale call alone.
  context.ReleaseError();
  CApplicationConstantDefinition::CreateDateTimeStrings(
      constants.Peek());  // from the user's locale
  EXPECT_NE(constants.Peek()->Mask(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(StdObjReference, StandsInForTheObjectItHolds) {
  ScopedErrorContext context;
  CTTPtr<CStdObjReference> cell = MakeNewObject<CStdObjReference>();
  // An empty cell has nothing to pass the call to, so the method counts as unknown.
  InvokeGet(cell.Peek(), M_GetKeyCount);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Method not found"});
  context.ReleaseError();

  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  map.Peek()->LSet(M_Copy, 1);
  // The cell keeps the kind of reference it is given; a weak one does not keep the map alive.
  CStdObjReference::SetReference(cell.Peek(), DaValue::Weak(map.Peek()));
  EXPECT_TRUE(CStdObjReference::GetReference(cell.Peek()).IsWeak());
  // The cell does not answer this itself: the count of 1 is that of the map's single key.
  EXPECT_EQ(InvokeGet(cell.Peek(), M_GetKeyCount), DaValue(1));
  CStdObjReference::SetReference(cell.Peek(), DaValue::Strong(cell.Peek()));
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Must not reffer to itself"});
  // The refused assignment left the former reference in place.
  EXPECT_EQ(CStdObjReference::GetReference(cell.Peek()).GetPtr(), map.Peek());
  context.ReleaseError();
  CStdObjReference::SetReference(cell.Peek(), DaValue());
  EXPECT_FALSE(CStdObjReference::GetReference(cell.Peek()).IsNotNull());
}

TEST(ExitNotificator, ItsSubscribersHearOfItsEnd) {
  ScopedErrorContext context;
  CTTPtr<CListener> listener = MakeNewObject<CListener>();
  {
    // The inner block ends the notifier while the listener is still alive to hear of it.
    CTTPtr<CExitNotificator> notifier = MakeNewObject<CExitNotificator>();
    AddEventHandler(notifier.Peek(), M_OnBeforeDestruct, listener.Peek());
  }
  EXPECT_EQ(listener.Peek()->m_Heard, std::vector<std::string>{"before destruct"});
  EXPECT_FALSE(context.HasError());
}

namespace {

class MapDynamicOrderTest : public ::testing::Test {
 protected:
  // Each call makes a new string object that the fixture holds to the end of the test. The order
  // hands its keys out as weak references, so something else has to own them.
  DaValue Key(const char* name) {
    m_Keys.emplace_back(CStringToStdString(name));
    return DaValue(m_Keys.back());
  }
  // Follows the order from key to key as a caller would; the null value after the last key ends
  // the loop.
  std::vector<std::string> Order(CMapDynamicOrder* order) {
    std::vector<std::string> names;
    for (DaValue key = InvokeGet(order, M_GetFirstItem); key.IsNotNull();
         key = InvokeGet1(order, M_GetNextItem, key))
      names.push_back(TextOf(key));
    return names;
  }

  ScopedErrorContext m_Context;
  std::vector<CSPtr> m_Keys;
};

TEST_F(MapDynamicOrderTest, FollowsTheMapInOrderOfArrival) {
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  const DaValue first = Key("first"), second = Key("second"), third = Key("third");
  map.Peek()->LSet(first, 1);
  map.Peek()->LSet(second, 2);
  // Keys already in the map are taken over in the map's key order, which may differ from the order
  // of the LSet calls above.
  std::vector<std::string> present;
  for (const DaValue& key : KeysOf(map.Peek()))
    present.push_back(TextOf(key));  // the map's key order

  CTTPtr<CMapDynamicOrder> order = MakeNewObject<CMapDynamicOrder>();
  CTTPtr<CListener> listener = MakeNewObject<CListener>();
  // Subscribed before the order is attached, so the keys already present are announced as new too.
  AddEventHandler(order.Peek(), M_OnNewItem, listener.Peek());
  AddEventHandler(order.Peek(), M_OnRemoveItem, listener.Peek());
  InvokeDef(order.Peek(), M_AttachToMap, DaValue(CSPtr(map)));
  EXPECT_EQ(Order(order.Peek()), present);

  map.Peek()->LSet(third, 3);
  // Setting a null value removes the key, which the listener hears as a removal.
  map.Peek()->LSet(first, DaValue());
  EXPECT_EQ(Order(order.Peek()), (std::vector<std::string>{"second", "third"}));
  EXPECT_FALSE(InvokeGet1(order.Peek(), M_GetNextItem, third).IsNotNull());
  EXPECT_EQ(TextOf(InvokeGet1(order.Peek(), M_GetPrevItem, third)), "second");
  EXPECT_TRUE(InvokeGet(order.Peek(), M_GetLastItem).IsWeak());
  map.Peek()->LSet(second, 22);  // setting a key again does not move it
  EXPECT_EQ(Order(order.Peek()), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(InvokeGet(order.Peek(), M_GetCount), DaValue(2));
  // Four events for the whole run: setting second again to 22 raised none.
  EXPECT_EQ(listener.Peek()->m_Heard,
            (std::vector<std::string>{"new " + present[0], "new " + present[1], "new third",
                                      "removed first"}));
  EXPECT_FALSE(m_Context.HasError());

  map.Release();  // the map's end detaches the order
  EXPECT_EQ(InvokeGet(order.Peek(), M_GetCount), DaValue(0));
  EXPECT_FALSE(m_Context.HasError());
}

TEST_F(MapDynamicOrderTest, AMapLeftBehindNoLongerReachesTheOrder) {
  CTTPtr<CUnivMap> old = MakeNewObject<CUnivMap>();
  CTTPtr<CUnivMap> current = MakeNewObject<CUnivMap>();
  current.Peek()->LSet(Key("kept"), 1);
  CTTPtr<CMapDynamicOrder> order = MakeNewObject<CMapDynamicOrder>();
  InvokeDef(order.Peek(), M_AttachToMap, DaValue(CSPtr(old)));
  InvokeDef(order.Peek(), M_AttachToMap, DaValue(CSPtr(current)));

  // The second attach has cut the tie to the first map, so neither a new key there nor that map's
  // end may change the order.
  old.Peek()->LSet(Key("stray"), 1);
  EXPECT_EQ(Order(order.Peek()), std::vector<std::string>{"kept"});
  old.Release();
  EXPECT_EQ(Order(order.Peek()), std::vector<std::string>{"kept"});
  EXPECT_FALSE(m_Context.HasError());
}

TEST_F(MapDynamicOrderTest, MissingParametersAreNamed) {
  CTTPtr<CMapDynamicOrder> order = MakeNewObject<CMapDynamicOrder>();
  // The last two rows send the order, by hand and without a key, the notices about set and removed
  // keys.
  const struct {
    DaValueList in;
    const char* expected;
  } cases[] = {
      {DaValueList{M_AttachToMap}, "PR_Def parameter is not supplied"},
      {DaValueList{M_GetNextItem}, "PR_Def parameter is not supplied"},
      {DaValueList{M_OnSetAtKey}, "PR_Key parameter is not supplied"},
      {DaValueList{M_OnRemoveKey}, "PR_Key parameter is not supplied"},
  };
  for (auto c : cases) {
    ScopedErrorContext context;
    InvokeNoResult(order.Peek(), c.in);
    EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{c.expected});
  }
}

}  // namespace
