// The wizards of drives, shares, FTP and SFTP servers over real locations: the
// order their pages show, the location text and its apply, the security layer,
// what each kind of drive shows, the security mode and the key file picker.
#include <gtest/gtest.h>

#include "framework/containers/UnivList.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "platform/Text.h"
#include "settings/localisation/LocText.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/PathDefinitions.h"
#include "ui/wizards/PathWizards.h"

namespace qv {
namespace {

DaValue Text(std::string_view text) { return DaValue(NewStringObject(text)); }

std::string TextIn(const DaValue& value) {
  std::string text;
  return GetStringObjectText(value, text) ? text : "<no text>";
}

// A wizard of the class over the location that the text parses to, or over
// a location of the one leg given.
struct Wizard {
  CSPtr object;
  CPathBasePtr device, rest;

  Wizard(const char* classKey, std::string_view location) {
    EXPECT_TRUE(CFuncPathDefinitions::CreatePathFromString(location, device, rest)) << location;
    Make(classKey);
  }
  Wizard(const char* classKey, const CID& legClass) {
    CTTPtr<CCombinedPath> path(CreateObjectByClassKey(CCombinedPath::ClassKey()));
    path->GetLegList()->AddTail(DaValue(CreateObjectByClassKey(legClass)));
    device = CPathBasePtr(path.Peek());
    Make(classKey);
  }
  void Make(const char* classKey) {
    object = CreateObjectByClassKey(CID(classKey));
    dynamic_cast<IPathWizard*>(object.Get())
        ->Initialize(CSPtr(device.Peek()), CSPtr(rest.Peek()), DaValue(), CID("M_Changed"));
  }
  CPathWizardBase* Base() const { return dynamic_cast<CPathWizardBase*>(object.Get()); }
  DaValueList Call(const char* method, std::vector<DaValue> parameters = {}) {
    DaValueList in;
    if (!parameters.empty()) in.SetByKey(PR_Def, parameters[0]);
    if (parameters.size() > 1) in.SetByKey(PR_Value, parameters[1]);
    in.Add(DaValue(CID(method)));
    DaValueList out;
    Invoke(object, in, out);
    return out;
  }
  DaValue Get(const char* id) { return Call("M_GetProperty", {DaValue(CID(id))}).LookupByKey(PR_Def); }
  void Set(const char* id, const DaValue& value) { Call("M_SetProperty", {DaValue(CID(id)), value}); }
  bool Visible(const char* id) {
    return Call("M_IsPropertyVisible", {DaValue(CID(id))}).LookupByKey(PR_Def).GetInt() != 0;
  }
  DaValue Member(const char* key) {
    CPathBasePtr leg;
    return Base()->GetDeviceLeg(leg) ? leg->GetMember(DaValue(CID(key))) : DaValue();
  }
  std::string Location() { return TextIn(Get("property_URL")); }
};

std::vector<CID> Keys(const std::vector<std::string>& names) {
  std::vector<CID> keys;
  for (const std::string& name : names) keys.emplace_back(name);
  return keys;
}

TEST(ServerWizards, EachPageListsItsPropertiesInTheirPlaces) {
  const std::vector<std::string> security = {"SecurityLayerState", "SecurityLayerPassword",
                                             "SecurityLayerEncryptMethod"};
  auto with = [&](std::vector<std::string> own) {
    std::vector<std::string> all = {"property_URL", "LoginName", "Password"};
    all.insert(all.end(), own.begin(), own.end());
    all.insert(all.end(), security.begin(), security.end());
    return all;
  };
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"C_CPathFTPWizard", with({"PortNumber", "PassiveMode", "UTF8Mode"})},
      {"C_CPathSFTPWizard", with({"PortNumber", "PrivateKeyPath"})},
      {"C_CWindowsBasedPathWizard", with({"m_nPathDefinedState"})},
      {"C_CPathSecureWizard", with({"SecurityMode"})},
      {"C_CPathLoginAndPasswordWizard", with({})},
  };
  ScopedErrorContext context;
  for (const auto& [key, expected] : cases) {
    Wizard wizard(key, "ftp://host/folder");
    EXPECT_EQ(wizard.Base()->GetPropertyIDs(), Keys(expected)) << key;
  }
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, ALocationTextTakesEffectAtTheApply) {
  ScopedErrorContext context;
  Wizard wizard("C_CPathFTPWizard", "ftp://host/folder");
  const std::string shown = wizard.Location();
  EXPECT_NE(shown.find("host"), std::string::npos) << shown;
  const CSPtr before = wizard.Base()->EditedPath();

  // The text already shown leaves nothing to apply.
  wizard.Set("property_URL", Text(shown));
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_EQ(wizard.Base()->EditedPath().Get(), before.Get());

  // FTP names keep their case: another case is another location.
  std::string upper = shown;
  upper.replace(upper.find("folder"), 6, "FOLDER");
  wizard.Set("property_URL", Text(upper));
  EXPECT_EQ(wizard.Location(), shown) << "nothing shows before the apply";
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_EQ(wizard.Location(), upper);

  wizard.Set("property_URL", Text("ftp://other/dir"));
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_NE(wizard.Location().find("other"), std::string::npos) << wizard.Location();
  EXPECT_NE(wizard.Base()->EditedPath().Get(), before.Get());
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, AnEmptyLocationTextDropsTheFolderBelowTheStore) {
  ScopedErrorContext context;
  Wizard wizard("C_CPathFTPWizard", "ftp://host/folder/deeper");
  ASSERT_TRUE(wizard.Base()->SecondPath());
  wizard.Set("property_URL", Text(""));
  EXPECT_FALSE(wizard.Base()->SecondPath());
  EXPECT_EQ(wizard.Location().find("folder"), std::string::npos) << wizard.Location();
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, TheSecurityLayerStatesAndWhatTheyShow) {
  const std::array<CID, 3>& captions = CExtendedSecurityLevelWizard::SecurityLayerCaptionKeys();
  ScopedErrorContext context;
  Wizard wizard("C_CPathFTPWizard", "ftp://host/folder");
  const DaValue states = wizard.Call("M_GetAvailableStates", {DaValue(CID("SecurityLayerState"))})
                             .LookupByKey(PR_Def);
  auto* list = dynamic_cast<CUnivList*>(states.GetPtr());
  ASSERT_NE(list, nullptr);
  std::vector<std::string> texts;
  for (auto at = list->GetFirstPosition(); at;) texts.push_back(TextIn(list->GetNextValue(at)));
  EXPECT_EQ(texts, (std::vector<std::string>{GetLocText(captions[0]), GetLocText(captions[1]),
                                             GetLocText(captions[2])}));
  EXPECT_EQ(TextIn(wizard.Get("SecurityLayerState")), GetLocText(captions[0]));
  EXPECT_FALSE(wizard.Visible("SecurityLayerPassword"));

  // Encryption keeps a password typed before; compression clears it.
  wizard.Set("SecurityLayerPassword", Text("layer secret"));
  wizard.Set("SecurityLayerEncryptMethod", DaValue(int64_t{0}));
  wizard.Set("SecurityLayerState", Text(GetLocText(captions[2])));
  EXPECT_EQ(wizard.Member("SecurityLayerState").GetInt(), 2);
  EXPECT_EQ(TextIn(wizard.Member("SecurityLayerPassword")), "layer secret");
  EXPECT_EQ(wizard.Member("SecurityLayerCompressLevel").GetInt(), 2);
  EXPECT_TRUE(wizard.Visible("SecurityLayerPassword"));
  EXPECT_TRUE(wizard.Visible("SecurityLayerEncryptMethod"));
  // The box off wrote method 1; on writes 0 and reads on.
  EXPECT_EQ(wizard.Member("SecurityLayerEncryptMethod").GetInt(), 1);
  EXPECT_EQ(wizard.Get("SecurityLayerEncryptMethod").GetInt(), 0);
  wizard.Set("SecurityLayerEncryptMethod", DaValue(int64_t{1}));
  EXPECT_EQ(wizard.Member("SecurityLayerEncryptMethod").GetInt(), 0);
  EXPECT_EQ(wizard.Get("SecurityLayerEncryptMethod").GetInt(), 1);

  wizard.Set("SecurityLayerState", Text(AsciiLower(GetLocText(captions[1]))));
  EXPECT_EQ(wizard.Member("SecurityLayerState").GetInt(), 1);
  EXPECT_EQ(TextIn(wizard.Member("SecurityLayerPassword")), "");
  EXPECT_EQ(wizard.Member("SecurityLayerEncryptMethod").GetInt(), 0);
  EXPECT_FALSE(wizard.Visible("SecurityLayerEncryptMethod"));
  EXPECT_EQ(TextIn(wizard.Call("M_DescriptionForAvailableState",
                               {DaValue(CID("SecurityLayerState")), Text(GetLocText(captions[1]))})
                       .LookupByKey(PR_Def)),
            GetLocText(CExtendedSecurityLevelWizard::SecurityLayerDescriptionKeys()[1]));
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, AStateTheLayerCannotHaveReadsAsNoLayer) {
  for (const int64_t stored : {int64_t{5}, int64_t{-1}}) {
    ScopedErrorContext context;
    Wizard wizard("C_CPathFTPWizard", "ftp://host/folder");
    CPathBasePtr leg;
    ASSERT_TRUE(wizard.Base()->GetDeviceLeg(leg));
    leg->LSet(DaValue(CID("SecurityLayerState")), DaValue(stored));
    auto* security = dynamic_cast<CExtendedSecurityLevelWizard*>(wizard.object.Get());
    EXPECT_EQ(security->GetSecurityLayerStateID(), 0) << stored;
    EXPECT_TRUE(context.HasError()) << stored;
  }
  ScopedErrorContext context;
  Wizard wizard("C_CPathFTPWizard", "ftp://host/folder");
  wizard.Set("SecurityLayerState", Text("no such layer"));
  EXPECT_EQ(wizard.Member("SecurityLayerState").GetInt(), 0);
  EXPECT_TRUE(context.HasError());
}

TEST(ServerWizards, DrivesShowTheLoginOrTheBoundVolume) {
  struct Case {
    const char* leg;
    bool login, driveState;
  };
  const Case cases[] = {{"C_CServerNameLegNoCase", true, false},
                        {"C_CFixedDriveLetter", false, true},
                        {"C_CRemovableDriveLetterLeg", false, true},
                        {"C_CMappedDriveLetterLeg", false, false}};
  for (const Case& c : cases) {
    ScopedErrorContext context;
    Wizard wizard("C_CWindowsBasedPathWizard", CID(c.leg));
    EXPECT_EQ(wizard.Visible("LoginName"), c.login) << c.leg;
    EXPECT_EQ(wizard.Visible("Password"), c.login) << c.leg;
    EXPECT_EQ(wizard.Visible("m_nPathDefinedState"), c.driveState) << c.leg;
    EXPECT_FALSE(context.HasError()) << c.leg;
  }
}

TEST(ServerWizards, ADriveUnboundReadsOffAndATextIsNoState) {
  ScopedErrorContext context;
  Wizard wizard("C_CWindowsBasedPathWizard", CID("C_CRemovableDriveLetterLeg"));
  wizard.Set("m_nPathDefinedState", DaValue(int64_t{0}));
  EXPECT_EQ(wizard.Member("m_nPathDefinedState").GetInt(),
            CCharacteristicsDriveLegNoCase::kDefinedByText);
  EXPECT_EQ(wizard.Get("m_nPathDefinedState").GetInt(), 0);
  EXPECT_FALSE(context.HasError());
  wizard.Set("m_nPathDefinedState", Text("1"));
  EXPECT_TRUE(context.HasError());
  EXPECT_EQ(wizard.Member("m_nPathDefinedState").GetInt(),
            CCharacteristicsDriveLegNoCase::kDefinedByText);
}

TEST(ServerWizards, TheSecurityModeTakesOnlyANumber) {
  ScopedErrorContext context;
  Wizard wizard("C_CPathSecureWizard", "https://host/dav");
  const DaValue before = wizard.Member("SecurityMode");
  ASSERT_TRUE(before.IsInteger());
  wizard.Set("SecurityMode", Text("1"));
  EXPECT_TRUE(context.HasError());
  EXPECT_EQ(wizard.Member("SecurityMode").GetInt(), before.GetInt());
  ScopedErrorContext second;
  wizard.Set("SecurityMode", DaValue(int64_t{before.GetInt() == 1 ? 0 : 1}));
  EXPECT_NE(wizard.Member("SecurityMode").GetInt(), before.GetInt());
  EXPECT_FALSE(second.HasError());
}

TEST(ServerWizards, PortsTypedAsTextAndPickersWithoutAWindow) {
  ScopedErrorContext context;
  Wizard sftp("C_CPathSFTPWizard", "sftp://host/folder");
  sftp.Set("PortNumber", Text("2222"));
  EXPECT_EQ(sftp.Member("PortNumber").GetInt(), 2222);
  // Without a profile window neither picker opens, and neither answers.
  EXPECT_TRUE(sftp.Call("M_PropertyHelper", {DaValue(CID("PrivateKeyPath"))}).IsEmpty());
  EXPECT_TRUE(sftp.Call("M_PropertyHelper", {DaValue(CID("property_URL"))}).IsEmpty());
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv
