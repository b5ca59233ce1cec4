// The property protocol of the location wizards, over two wizard classes of the
// test whose tables chain: the order of the ids, how a property is found, the
// default getter and setter on the device leg, passwords, the handlers, and the
// apply that tells the owner.
#include <gtest/gtest.h>

#include "framework/containers/UnivList.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/ServerLegs.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/WizardTestSupport.h"
#include "ui/wizards/PathWizards.h"

namespace {

// An id here serves as property key and, for the default getter and setter, as the key of the
// leg's member. So kLogin, kPort and kPassword lead to the FTP leg, while kShown is answered by
// the test wizard's own handlers.
const CID kLogin("LoginName");
const CID kPort("PortNumber");
const CID kPassword("Password");
const CID kShown("property_Shown");
const CID kAbsent("MSPassword");  // no member of an FTP leg
const CID kExtra("property_Extra");

using qv::test::Text;
using qv::test::TextIn;

// One row shows the handlers and the others the defaults: kShown goes through the private methods
// below and the string beside them, and the remaining rows have no handlers and so fall back to
// the leg.
class CProtocolWizard : public CPathWizardBase {
  QV_DECLARE_CLASS(CProtocolWizard, CPathWizardBase)
 public:
  static const CWizardPropertyTable& Table() {
    // Both statics are built on the first call and then shared by all objects of the class. The
    // casts turn methods of this class into the general handler types, so such a row only suits
    // objects that really are a CProtocolWizard. The empty last row closes the table.
    static const CWizardPropertyEntry entries[] = {
        {kLogin, 0, CID("wizard_Login"), NullCID, qv::wizard_ui::kText, "^[a-z]*$"},
        {kPort},
        {kPassword, 0, NullCID, NullCID, qv::wizard_ui::kPassword},
        {kShown, 50, NullCID, NullCID, qv::wizard_ui::kChoice, nullptr,
         static_cast<WizardGetter>(&CProtocolWizard::GetShown),
         static_cast<WizardSetter>(&CProtocolWizard::SetShown),
         static_cast<WizardPredicate>(&CProtocolWizard::IsShownVisible),
         static_cast<WizardGetter>(&CProtocolWizard::ShownStates),
         static_cast<WizardStateDescription>(&CProtocolWizard::DescribeShown),
         static_cast<WizardGetter>(&CProtocolWizard::ShownHelper)},
        {kAbsent},
        {}};
    // The base is given as a function and not as a table, so the chain does not depend on the
    // order in which the tables are built.
    static const CWizardPropertyTable table{&CPathWizardBase::Table, entries};
    return table;
  }
  // Being virtual, this gives the base class's method handlers the table of the object's real
  // class, from which they can follow the chain downwards.
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }

  // Backs kShown in place of a leg member, so setting that property changes the wizard and leaves
  // the location alone.
  std::string shown = "first";

 private:
  DaValue GetShown() { return Text(shown); }
  void SetShown(const DaValue& value) { shown = TextIn(value); }
  // Answers false because a row without this handler counts as visible; true would not show that
  // the handler was called.
  bool IsShownVisible() { return false; }
  // The returned value keeps the list alive after the local pointer is gone.
  DaValue ShownStates() {
    CTTPtr<CUnivList> states(CreateObjectByClassKey(CUnivList::ClassKey()));
    states->AddTail(Text("first"));
    states->AddTail(Text("second"));
    return DaValue(states);
  }
  DaValue DescribeShown(const DaValue& state) { return Text("about " + TextIn(state)); }
  DaValue ShownHelper() { return Text("picked"); }
};

// Its base's login moved to the front, and a property of its own.
class CDerivedProtocolWizard : public CProtocolWizard {
  QV_DECLARE_CLASS(CDerivedProtocolWizard, CProtocolWizard)
 public:
  // The login row repeats an id of the base table and must win over it, with a new position, a
  // description and another control type. kExtra has no counterpart in the base and shows where an
  // added row lands.
  const CWizardPropertyTable& GetPropertyTable() const override {
    static const CWizardPropertyEntry entries[] = {
        {kLogin, 10, CID("wizard_Login"), CID("wizard_des_Login"), qv::wizard_ui::kCheckBox},
        {kExtra},
        {}};
    static const CWizardPropertyTable table{&CProtocolWizard::Table, entries};
    return table;
  }
};

}  // namespace

// Registration is what lets the Wizard helper below make these classes by their class keys.
QV_REGISTER_CLASS(CProtocolWizard)
QV_REGISTER_CLASS(CDerivedProtocolWizard)

namespace qv {
namespace {

// An FTP location with a login, whose first leg the wizard edits.
CSPtr FtpLocation(CTTPtr<CFTPLeg>& leg) {
  // The caller gets the same leg that goes into the location, not a copy, so a test can see on it
  // what the wizard wrote.
  leg = CTTPtr<CFTPLeg>(CreateObjectByClassKey(CFTPLeg::ClassKey()));
  leg->LSet(DaValue(kLogin), Text("anna"));
  CTTPtr<CCombinedPath> location(CreateObjectByClassKey(CCombinedPath::ClassKey()));
  location->GetLegList()->AddTail(DaValue(leg));
  // The new counted pointer is taken before the local one lets go, so the location survives the
  // return.
  return CSPtr(location.Peek());
}

// Holds an initialized wizard together with the leg it edits. Tests drive the wizard through Call
// and Result and check the effect through Member, which goes past the wizard.
struct Wizard {
  CTTPtr<CFTPLeg> leg;
  CSPtr object;

  // The class key must name a class with the IPathWizard interface, as the cast is used unchecked.
  // The owner is handed over as a weak value, so the wizard does not keep it alive; with no owner
  // given the weak value is made from null.
  explicit Wizard(const CID& classKey = CProtocolWizard::ClassKey(), CSPtr owner = {}) {
    object = CreateObjectByClassKey(classKey);
    CSPtr second(CreateObjectByClassKey(CCombinedPath::ClassKey()));
    CTTPtr<CFileOrFolderNameLegNoCase> folder(
        CreateObjectByClassKey(CFileOrFolderNameLegNoCase::ClassKey()));
    static_cast<CCombinedPath*>(second.Get())->GetLegList()->AddTail(DaValue(folder));
    dynamic_cast<IPathWizard*>(object.Get())
        ->Initialize(FtpLocation(leg), second, DaValue::Weak(owner.Get()), CID("M_Changed"));
  }
  // The first parameter travels under PR_Def and the second under PR_Value; further ones are
  // dropped. The method key is added last, the place where the owner's probe in the apply test
  // looks for it too. A method that gives no answer leaves the returned list empty.
  DaValueList Call(const char* method, std::vector<DaValue> parameters = {}) {
    DaValueList in;
    if (!parameters.empty()) in.SetByKey(PR_Def, parameters[0]);
    if (parameters.size() > 1) in.SetByKey(PR_Value, parameters[1]);
    in.Add(DaValue(CID(method)));
    DaValueList out;
    Invoke(object, in, out);
    return out;
  }
  // Picks out the answer under PR_Def. To tell a missing answer from an empty one, use Call and
  // test the list.
  DaValue Result(const char* method, std::vector<DaValue> parameters = {}) {
    return Call(method, std::move(parameters)).LookupByKey(PR_Def);
  }
  // Reads the leg directly, so a password comes back in clear and not as the mask.
  DaValue Member(const CID& key) { return leg->GetMember(DaValue(key)); }
};

std::vector<CID> PropertiesOf(Wizard& wizard) {
  std::vector<CID> ids;
  const DaValue list = wizard.Result("M_Properties");
  // The pointer is only borrowed from the list value above, which must stay in scope during the
  // loop. An answer that is no list gives an empty vector.
  auto* items = dynamic_cast<CUnivList*>(list.GetPtr());
  if (!items) return ids;
  // GetNextValue moves the position on by itself, which is why the loop has no step; it ends when
  // the position becomes null.
  for (auto at = items->GetFirstPosition(); at;) ids.push_back(items->GetNextValue(at).GetKey());
  return ids;
}

// Looks for a part only, since a report may hold more than the method or parameter name the tests
// ask for.
bool MentionsText(const ScopedErrorContext& context, const std::string& part) {
  for (const std::string& text : context.ErrorTexts())
    if (text.find(part) != std::string::npos) return true;
  return false;
}

TEST(WizardProtocol, PropertiesComeInTheOrderOfTheirPositionsAlongTheChain) {
  ScopedErrorContext context;
  Wizard base;
  // Rows with a position come first, in ascending order, and the rest follow in table order. Here
  // kShown at 50 overtakes the login, which stands at 0.
  EXPECT_EQ(PropertiesOf(base), (std::vector<CID>{kShown, kLogin, kPort, kPassword, kAbsent}));
  Wizard derived(CDerivedProtocolWizard::ClassKey());
  // The derived login at 10 now comes before kShown at 50 and is listed once, although both tables
  // have it. Among the rows without a position, those of the base come before kExtra.
  EXPECT_EQ(PropertiesOf(derived),
            (std::vector<CID>{kLogin, kShown, kPort, kPassword, kAbsent, kExtra}));
  EXPECT_FALSE(context.HasError());
  // The derived class's entry of the same id is the one found.
  EXPECT_EQ(derived.Result("M_GetPropertyUIType", {DaValue(kLogin)}).GetInt(),
            qv::wizard_ui::kCheckBox);
  EXPECT_EQ(TextIn(derived.Result("M_DescriptionProperty", {DaValue(kLogin)})),
            GetLocText(CID("wizard_des_Login")));
}

TEST(WizardProtocol, TheBaseClassHasNoProperties) {
  ScopedErrorContext context;
  Wizard plain(CPathWizardBase::ClassKey());
  // With no table rows the method reports an error and leaves the answer out, rather than
  // returning an empty list.
  EXPECT_TRUE(plain.Call("M_Properties").IsEmpty());
  EXPECT_TRUE(MentionsText(context, "CPathWizardBase::MProperties"));
}

TEST(WizardProtocol, AnIdIsAKeyOrItsThirtyTwoDigitText) {
  struct Case {
    const char* name;
    std::vector<DaValue> parameters;
    const char* reported;  // null: the login is answered
  };
  // "LoginName" is the very text kLogin is made from, yet as a parameter it is refused: text is
  // read as the digits of a key and is not turned into one by name. The last two cases differ in
  // the call, one leaving PR_Def out and the other setting it to an empty value, but get the same
  // report.
  const std::vector<Case> cases = {
      {"key", {DaValue(kLogin)}, nullptr},
      {"digits", {DaValue(IDToStdString(kLogin))}, nullptr},
      {"name as text", {Text("LoginName")}, "CPathWizardBase::MGetProperty"},
      {"unknown key", {DaValue(CID("NoSuchProperty"))}, "CPathWizardBase::MGetProperty"},
      {"integer", {DaValue(int64_t{4})}, "CPathWizardBase::MGetProperty"},
      {"nothing", {}, "PR_Def parameter is not supplied"},
      {"empty reference", {DaValue()}, "PR_Def parameter is not supplied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set up before the wizard, so that errors raised while building it would count as well.
    ScopedErrorContext context;
    Wizard wizard;
    const DaValueList out = wizard.Call("M_GetProperty", c.parameters);
    if (!c.reported) {
      EXPECT_EQ(TextIn(out.LookupByKey(PR_Def)), "anna");
      EXPECT_FALSE(context.HasError());
    } else {
      EXPECT_TRUE(out.IsEmpty());
      EXPECT_TRUE(MentionsText(context, c.reported));
    }
  }
}

TEST(WizardProtocol, TheDefaultSetterConvertsToTheMembersKind) {
  struct Case {
    CID property;
    DaValue value;
    DaValue expected;  // the member after; a text compares by its text
    bool reported;
  };
  // Text for the port is read as a leading number: "21x" gives 21 and "abc" gives 0. "  -7" wraps
  // to 4294967296 - 7 = 4294967289, and a number too large for 32 signed bits stops at 2147483647.
  // An integer instead keeps its low 32 bits, so 2^32 + 990 becomes 990. The login takes text
  // alone; an integer or a key is reported and "anna" stays.
  const std::vector<Case> cases = {
      {kPort, Text("2121"), DaValue(int64_t{2121}), false},
      {kPort, Text("21x"), DaValue(int64_t{21}), false},
      {kPort, Text("abc"), DaValue(int64_t{0}), false},
      // The port member holds 32 unsigned bits.
      {kPort, Text("  -7"), DaValue(int64_t{4294967289}), false},
      {kPort, Text("99999999999"), DaValue(int64_t{2147483647}), false},
      {kPort, DaValue(int64_t{0}), DaValue(int64_t{0}), false},
      {kPort, DaValue((int64_t{1} << 32) + 990), DaValue(int64_t{990}), false},
      {kLogin, Text("bert"), Text("bert"), false},
      {kLogin, DaValue(int64_t{5}), Text("anna"), true},
      {kLogin, DaValue(CID("SomeKey")), Text("anna"), true},
  };
  for (const Case& c : cases) {
    ScopedErrorContext context;
    Wizard wizard;
    wizard.Call("M_SetProperty", {DaValue(c.property), c.value});
    const DaValue member = wizard.Member(c.property);
    // The kind of the expected value selects the comparison, so an expected number must be written
    // as an integer and not as text.
    if (c.expected.IsInteger())
      EXPECT_EQ(member.GetInt(), c.expected.GetInt()) << TextIn(c.value);
    else
      EXPECT_EQ(TextIn(member), TextIn(c.expected)) << c.value.GetInt();
    EXPECT_EQ(context.HasError(), c.reported) << TextIn(c.value);
  }
}

TEST(WizardProtocol, ASetterWithoutValueOrMemberChangesNothing) {
  {
    ScopedErrorContext context;
    Wizard wizard;
    wizard.Call("M_SetProperty", {DaValue(kPort)});
    // The helper sets no port, so 21 is what a new FTP leg starts with.
    EXPECT_EQ(wizard.Member(kPort).GetInt(), 21);
    EXPECT_TRUE(MentionsText(context, "PR_Value parameter is not supplied"));
  }
  ScopedErrorContext context;
  Wizard wizard;
  // A property that the leg has no member for is skipped silently, unlike a missing value, which
  // is reported.
  wizard.Call("M_SetProperty", {DaValue(kAbsent), Text("x")});
  EXPECT_FALSE(wizard.Member(kAbsent).IsNotNull());
  EXPECT_FALSE(context.HasError());
}

TEST(WizardProtocol, APasswordReachesThePageOnlyAsAMask) {
  ScopedErrorContext context;
  Wizard wizard;
  // An unset password is shown as empty text, so the page can tell it from one that is set.
  EXPECT_EQ(TextIn(wizard.Result("M_GetProperty", {DaValue(kPassword)})), "");
  wizard.Call("M_SetProperty", {DaValue(kPassword), Text("s3cret")});
  EXPECT_EQ(TextIn(wizard.Member(kPassword)), "s3cret");
  const DaValue shown = wizard.Result("M_GetProperty", {DaValue(kPassword)});
  // Eight stars stand for the six characters of "s3cret", so the mask does not give away the
  // length.
  EXPECT_EQ(TextIn(shown), "********");
  // The mask sent back is no new password.
  wizard.Call("M_SetProperty", {DaValue(kPassword), shown});
  // If the mask were stored like other text, saving a page with an untouched password field would
  // replace the password with stars.
  EXPECT_EQ(TextIn(wizard.Member(kPassword)), "s3cret");
  EXPECT_FALSE(context.HasError());
}

TEST(WizardProtocol, HandlersAnswerWhereTheEntryHasThem) {
  ScopedErrorContext context;
  Wizard wizard;
  // The handler's false arrives as 0; the login has no handler and gets the default 1.
  EXPECT_EQ(wizard.Result("M_IsPropertyVisible", {DaValue(kShown)}).GetInt(), 0);
  EXPECT_EQ(wizard.Result("M_IsPropertyVisible", {DaValue(kLogin)}).GetInt(), 1);
  EXPECT_EQ(wizard.Result("M_GetPropertyUIType", {DaValue(kShown)}).GetInt(),
            qv::wizard_ui::kChoice);
  EXPECT_EQ(TextIn(wizard.Result("M_GetPropertyInputRegExp", {DaValue(kLogin)})), "^[a-z]*$");
  EXPECT_EQ(TextIn(wizard.Result("M_GetPropertyInputRegExp", {DaValue(kPort)})), "");
  EXPECT_EQ(TextIn(wizard.Result("M_CaptionProperty", {DaValue(kLogin)})),
            GetLocText(CID("wizard_Login")));
  EXPECT_EQ(TextIn(wizard.Result("M_CaptionProperty", {DaValue(kPort)})), "");
  EXPECT_EQ(TextIn(wizard.Result("M_GetProperty", {DaValue(kShown)})), "first");
  // This goes through SetShown, and the next read through GetShown, so the new text is found in
  // the wizard's own string.
  wizard.Call("M_SetProperty", {DaValue(kShown), Text("second")});
  EXPECT_EQ(TextIn(wizard.Result("M_GetProperty", {DaValue(kShown)})), "second");
  const DaValue states = wizard.Result("M_GetAvailableStates", {DaValue(kShown)});
  ASSERT_NE(dynamic_cast<CUnivList*>(states.GetPtr()), nullptr);
  EXPECT_EQ(TextIn(wizard.Result("M_DescriptionForAvailableState",
                                 {DaValue(kShown), Text("second")})),
            "about second");
  EXPECT_EQ(TextIn(wizard.Result("M_PropertyHelper", {DaValue(kShown)})), "picked");
  // Without a handler there is no answer, and nothing is wrong.
  EXPECT_TRUE(wizard.Call("M_GetAvailableStates", {DaValue(kLogin)}).IsEmpty());
  EXPECT_TRUE(wizard.Call("M_DescriptionForAvailableState", {DaValue(kLogin), Text("a")}).IsEmpty());
  EXPECT_TRUE(wizard.Call("M_PropertyHelper", {DaValue(kLogin)}).IsEmpty());
  EXPECT_EQ(wizard.Result("M_GetPathType").GetInt(), qv::leg::kFTP);
  EXPECT_FALSE(context.HasError());
}

TEST(WizardProtocol, TheCombinedPathHoldsBothLocationsLegs) {
  Wizard wizard;
  const auto* combined = static_cast<CPathWizardBase*>(wizard.object.Get())->CombinedPath();
  ASSERT_NE(combined, nullptr);
  // The FTP leg of the edited location and the folder leg of the second one make two.
  EXPECT_EQ(LegsOf(combined->m_lLegs.Peek()).size(), 2u);
}

TEST(WizardProtocol, AnApplyTellsTheOwnerWhileItLives) {
  ScopedErrorContext context;
  // The probe's callback captures these two by reference, so they are declared before the owner
  // and outlive it.
  int told = 0;
  CSPtr wizardTold;
  CTTPtr<CCallbackProbe> owner = MakeProbe([&](DaValueList& in, DaValueList&) {
    // The method key is expected at the end of the list, and the emptiness check must come first
    // because Last needs an element.
    if (!in.IsEmpty() && in.Last().GetKey() == CID("M_Changed")) {
      ++told;
      wizardTold = in.LookupByKey(PR_Def).GetSPtr();
    }
  });
  // The pointer passed in is a temporary, so after this statement the variable owner holds the
  // probe and the wizard has just its weak value.
  Wizard wizard(CProtocolWizard::ClassKey(), CSPtr(owner.Peek()));
  wizard.Call("M_ApplyCharacteristics");
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_EQ(told, 2);
  EXPECT_EQ(wizardTold.Get(), wizard.object.Get());
  // Lets go of the reference to the wizard that the callback stored.
  wizardTold = CSPtr();
  // Drops the last strong reference to the probe. The third apply then finds the owner gone, tells
  // no one and reports no error, so the count stays at 2.
  owner = CTTPtr<CCallbackProbe>();
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv
