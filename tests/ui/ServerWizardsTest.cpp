// The wizards of drives, shares, FTP and SFTP servers over real locations: the
// order their pages show, the location text and its apply, the security layer,
// what each kind of drive shows, the security mode and the key file picker.
#include <gtest/gtest.h>

#include "engine/documents/TreeDocuments.h"
#include "framework/containers/UnivList.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "platform/Text.h"
#include "settings/localisation/LocText.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LegKinds.h"
#include "storage/locations/PathDefinitions.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/NewObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WizardTestSupport.h"
#include "ui/wizards/PathWizards.h"

namespace qv {
namespace {

using test::Text;
using test::TextIn;
using test::WizardDriver;

// Splits the text into the device part and the path below it and opens the wizard over both. A
// text that does not parse is reported but does not stop the test, since a function returning a
// value cannot use ASSERT.
WizardDriver Parsed(const char* wizardKey, std::string_view location) {
  CPathBasePtr device, rest;
  EXPECT_TRUE(CFuncPathDefinitions::CreatePathFromString(location, device, rest)) << location;
  return WizardDriver(wizardKey, device, rest);
}

std::string Location(WizardDriver& wizard) { return TextIn(wizard.Get("property_URL")); }

TEST(ServerWizards, EachPageListsItsPropertiesInTheirPlaces) {
  const std::vector<std::string> security = {"SecurityLayerState", "SecurityLayerPassword",
                                             "SecurityLayerEncryptMethod"};
  // Puts a wizard's own rows between the shared login rows and the security rows. For SFTP this
  // gives property_URL, LoginName, Password, PortNumber, PrivateKeyPath and then the three
  // security rows; the comparison below covers the order too.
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
    // One FTP location serves all five wizards, because the list of rows comes from the wizard;
    // whether a row is visible is a separate question, which the drive tests below ask.
    WizardDriver wizard = Parsed(key, "ftp://host/folder");
    EXPECT_EQ(wizard.Base()->GetPropertyIDs(), test::KeysOf(expected)) << key;
  }
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, ALocationTextTakesEffectAtTheApply) {
  ScopedErrorContext context;
  WizardDriver wizard = Parsed("C_CPathFTPWizard", "ftp://host/folder");
  const std::string shown = Location(wizard);
  EXPECT_NE(shown.find("host"), std::string::npos) << shown;
  // Holding a reference keeps the old path object alive, so a new one cannot get the same address
  // and the pointer comparisons below stay meaningful.
  const CSPtr before = wizard.Base()->EditedPath();

  // The text already shown leaves nothing to apply.
  wizard.Set("property_URL", Text(shown));
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_EQ(wizard.Base()->EditedPath().Get(), before.Get());

  // FTP names keep their case: another case is another location.
  std::string upper = shown;
  // The shown text has to contain the folder name: with npos as the position, replace would throw
  // std::out_of_range.
  upper.replace(upper.find("folder"), 6, "FOLDER");
  wizard.Set("property_URL", Text(upper));
  // Set only leaves the typed text pending. Reading the property still gives the current location
  // until M_ApplyCharacteristics runs.
  EXPECT_EQ(Location(wizard), shown) << "nothing shows before the apply";
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_EQ(Location(wizard), upper);

  wizard.Set("property_URL", Text("ftp://other/dir"));
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_NE(Location(wizard).find("other"), std::string::npos) << Location(wizard);
  // An apply that changes the location puts another path object in place, while the unchanged text
  // above kept the same one.
  EXPECT_NE(wizard.Base()->EditedPath().Get(), before.Get());
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, WhatTheOtherRowsSetStaysWhenATypedLocationIsApplied) {
  ScopedErrorContext context;
  WizardDriver wizard = Parsed("C_CPathSFTPWizard", "sftp://host/folder");
  wizard.Set("LoginName", Text("anna"));
  wizard.Set("PortNumber", Text("2222"));
  // The typed location names neither a login nor a port, so after the apply "anna" and 2222 can
  // come only from the rows set before it. Setting those rows first is what makes this test
  // meaningful.
  wizard.Set("property_URL", Text("sftp://host/other"));
  wizard.Call("M_ApplyCharacteristics");
  EXPECT_NE(Location(wizard).find("other"), std::string::npos) << Location(wizard);
  EXPECT_EQ(TextIn(wizard.Member("LoginName")), "anna");
  EXPECT_EQ(wizard.Member("PortNumber").GetInt(), 2222);
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, AnEmptyLocationTextDropsTheFolderBelowTheStore) {
  ScopedErrorContext context;
  WizardDriver wizard = Parsed("C_CPathFTPWizard", "ftp://host/folder/deeper");
  ASSERT_TRUE(wizard.Base()->SecondPath());
  // An empty text works differently from a typed location: it takes effect at once, without
  // M_ApplyCharacteristics. The second path, "folder/deeper", goes and the server stays.
  wizard.Set("property_URL", Text(""));
  EXPECT_FALSE(wizard.Base()->SecondPath());
  EXPECT_EQ(Location(wizard).find("folder"), std::string::npos) << Location(wizard);
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, TheSecurityLayerStatesAndWhatTheyShow) {
  // The index of a caption is the number of its state: 0 is no layer, 1 is compression and 2 is
  // encryption. The description keys use the same index.
  const std::array<CID, 3>& captions = CExtendedSecurityLevelWizard::SecurityLayerCaptionKeys();
  ScopedErrorContext context;
  WizardDriver wizard = Parsed("C_CPathFTPWizard", "ftp://host/folder");
  const DaValue states = wizard.Result("M_GetAvailableStates", "SecurityLayerState");
  auto* list = dynamic_cast<CUnivList*>(states.GetPtr());
  ASSERT_NE(list, nullptr);
  std::vector<std::string> texts;
  // GetNextValue moves the position on and the loop ends when it becomes null. The texts must come
  // in the order of the state numbers.
  for (auto at = list->GetFirstPosition(); at;) texts.push_back(TextIn(list->GetNextValue(at)));
  EXPECT_EQ(texts, (std::vector<std::string>{GetLocText(captions[0]), GetLocText(captions[1]),
                                             GetLocText(captions[2])}));
  EXPECT_EQ(TextIn(wizard.Get("SecurityLayerState")), GetLocText(captions[0]));
  EXPECT_FALSE(wizard.Visible("SecurityLayerPassword"));

  // Encryption keeps a password typed before; compression clears it.
  wizard.Set("SecurityLayerPassword", Text("layer secret"));
  wizard.Set("SecurityLayerEncryptMethod", DaValue(int64_t{0}));
  wizard.Set("SecurityLayerState", Text(GetLocText(captions[2])));
  // Member reads the number stored in the location and Get the value the page shows. For this row
  // the first is 2 and the second would be the caption.
  EXPECT_EQ(wizard.Member("SecurityLayerState").GetInt(), 2);
  EXPECT_EQ(TextIn(wizard.Member("SecurityLayerPassword")), "layer secret");
  // The test sets no compression level itself; with encryption chosen it reads 2.
  EXPECT_EQ(wizard.Member("SecurityLayerCompressLevel").GetInt(), 2);
  EXPECT_TRUE(wizard.Visible("SecurityLayerPassword"));
  EXPECT_TRUE(wizard.Visible("SecurityLayerEncryptMethod"));
  // The box off wrote method 1; on writes 0 and reads on.
  EXPECT_EQ(wizard.Member("SecurityLayerEncryptMethod").GetInt(), 1);
  EXPECT_EQ(wizard.Get("SecurityLayerEncryptMethod").GetInt(), 0);
  wizard.Set("SecurityLayerEncryptMethod", DaValue(int64_t{1}));
  EXPECT_EQ(wizard.Member("SecurityLayerEncryptMethod").GetInt(), 0);
  EXPECT_EQ(wizard.Get("SecurityLayerEncryptMethod").GetInt(), 1);

  // A state's text is matched without regard to case, so the caption in lower case still selects
  // state 1.
  wizard.Set("SecurityLayerState", Text(AsciiLower(GetLocText(captions[1]))));
  EXPECT_EQ(wizard.Member("SecurityLayerState").GetInt(), 1);
  EXPECT_EQ(TextIn(wizard.Member("SecurityLayerPassword")), "");
  EXPECT_EQ(wizard.Member("SecurityLayerEncryptMethod").GetInt(), 0);
  EXPECT_FALSE(wizard.Visible("SecurityLayerEncryptMethod"));
  // The description is looked up by the caption's text, not by the number, and has to be the one
  // at the same index.
  EXPECT_EQ(TextIn(wizard.Result("M_DescriptionForAvailableState", "SecurityLayerState",
                                 Text(GetLocText(captions[1])))),
            GetLocText(CExtendedSecurityLevelWizard::SecurityLayerDescriptionKeys()[1]));
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, AStateTheLayerCannotHaveReadsAsNoLayer) {
  // One number above the range 0 to 2 and one below it, so that both bounds are covered.
  for (const int64_t stored : {int64_t{5}, int64_t{-1}}) {
    ScopedErrorContext context;
    WizardDriver wizard = Parsed("C_CPathFTPWizard", "ftp://host/folder");
    CPathBasePtr leg;
    ASSERT_TRUE(wizard.Base()->GetDeviceLeg(leg));
    // Writes straight to the leg, past the wizard's conversion of captions, as this is how a
    // number out of range can get there. Reading it then gives 0 and records an error.
    leg->LSet(DaValue(CID("SecurityLayerState")), DaValue(stored));
    auto* security = dynamic_cast<CExtendedSecurityLevelWizard*>(wizard.object.Get());
    EXPECT_EQ(security->GetSecurityLayerStateID(), 0) << stored;
    EXPECT_TRUE(context.HasError()) << stored;
  }
  ScopedErrorContext context;
  WizardDriver wizard = Parsed("C_CPathFTPWizard", "ftp://host/folder");
  // A text that matches no caption is refused with an error and leaves the stored state at 0.
  wizard.Set("SecurityLayerState", Text("no such layer"));
  EXPECT_EQ(wizard.Member("SecurityLayerState").GetInt(), 0);
  EXPECT_TRUE(context.HasError());
}

TEST(ServerWizards, AFolderNotPlacedYetShowsAnEmptyLocalLocationWithoutAFailure) {
  ScopedErrorContext context;
  // What the tree of a new job's empty folder row hands its wizard.
  WizardDriver wizard("C_CWindowsBasedPathWizard", CPathBasePtr(), CPathBasePtr());
  std::vector<CID> shown;
  for (const CID& id : wizard.Base()->GetPropertyIDs()) {
    // Hidden rows are skipped before their value is asked. A visible row has to answer with a
    // value that is not null, even though there is no path to read it from.
    if (!wizard.Call("M_IsPropertyVisible", {{PR_Def, DaValue(id)}}).LookupByKey(PR_Def).GetInt()) continue;
    shown.push_back(id);
    EXPECT_TRUE(wizard.Call("M_GetProperty", {{PR_Def, DaValue(id)}}).LookupByKey(PR_Def).IsNotNull())
        << id.ToString();
  }
  // Without a path the login, the password, the drive state and the layer's own details are
  // hidden, which leaves two rows.
  EXPECT_EQ(shown, test::KeysOf({"property_URL", "SecurityLayerState"}));
  EXPECT_EQ(Location(wizard), "");
  // With no leg to hold a state the layer reads as state 0, and its text must still lead to a
  // description.
  const std::string layer = TextIn(wizard.Get("SecurityLayerState"));
  EXPECT_EQ(layer, GetLocText(CExtendedSecurityLevelWizard::SecurityLayerCaptionKeys()[0]));
  EXPECT_EQ(TextIn(wizard.Result("M_DescriptionForAvailableState", "SecurityLayerState", Text(layer))),
            GetLocText(CExtendedSecurityLevelWizard::SecurityLayerDescriptionKeys()[0]));
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, AnotherStorageKindIsEditedInAWizardOfItsOwnAndReachesTheTreeOnlyAtTheApply) {
  ScopedErrorContext context;
  const test::ScratchFolder scratch;
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  ASSERT_TRUE(tree->ChangePath(scratch.Path()));
  // The two parts of the tree's location before a kind is chosen. Comparing the pointers later
  // shows whether the tree was given other objects.
  const CPathBasePtr store = tree->m_TreeStorePathPtr, below = tree->m_PathFromTreeStorePtr;
  int announced = 0;
  // The observer is attached after ChangePath, so placing the tree in the scratch folder is not
  // counted.
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList&, DaValueList&) { ++announced; });
  AddEventHandler(tree.Peek(), M_OnSyncTreeChanged, observer.Peek());

  // The tree still points to a local folder, so a request for FTP gives a wizard over a separate
  // location. Its edits stay there until the apply.
  const DaValue made = InvokeGet1(tree.Peek(), M_GetWizardOfDeviceType, DaValue(int64_t{leg::kFTP}));
  ASSERT_TRUE(made.IsObject());
  EXPECT_EQ(made.GetPtr()->GetClassKey(), CID("C_CPathFTPWizard"));
  EXPECT_EQ(tree->m_TreeStorePathPtr.Peek(), store.Peek());
  EXPECT_EQ(tree->m_PathFromTreeStorePtr.Peek(), below.Peek());
  EXPECT_EQ(announced, 0) << "choosing a kind changes nothing yet";

  // The list holds pairs of key and value and ends with the id of the method to invoke. Here
  // PR_Def names the property and PR_Value carries its new text.
  DaValueList set{PR_Def, DaValue(CID("property_URL")), PR_Value, Text("ftp://server.example/photos"),
                  CID("M_SetProperty")},
      ignored;
  Invoke(made.GetPtr(), set, ignored);
  InvokeNoParams(made.GetPtr(), CID("M_ApplyCharacteristics"));
  // Setting the text and applying it announce one change together, so an observer is not told
  // about the pending text.
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(GetPathDeviceKind(tree->m_TreeStorePathPtr.Peek()), leg::kFTP);
  // The tree's own kind gives a wizard over its own locations.
  const DaValue own = InvokeGet1(tree.Peek(), M_GetWizardOfDeviceType, DaValue(int64_t{leg::kFTP}));
  ASSERT_TRUE(own.IsObject());
  EXPECT_NE(TextIn(InvokeGet1(own.GetPtr(), CID("M_GetProperty"), DaValue(CID("property_URL")))).find("server.example"),
            std::string::npos);
  EXPECT_FALSE(context.HasError());
}

TEST(ServerWizards, DrivesShowTheLoginOrTheBoundVolume) {
  struct Case {
    const char* leg;
    bool login, driveState;
  };
  // A server name shows the login rows, fixed and removable letters show the volume binding, and a
  // mapped letter shows neither.
  const Case cases[] = {{"C_CServerNameLegNoCase", true, false},
                        {"C_CFixedDriveLetter", false, true},
                        {"C_CRemovableDriveLetterLeg", false, true},
                        {"C_CMappedDriveLetterLeg", false, false}};
  for (const Case& c : cases) {
    ScopedErrorContext context;
    WizardDriver wizard("C_CWindowsBasedPathWizard", c.leg);
    EXPECT_EQ(wizard.Visible("LoginName"), c.login) << c.leg;
    EXPECT_EQ(wizard.Visible("Password"), c.login) << c.leg;
    EXPECT_EQ(wizard.Visible("m_nPathDefinedState"), c.driveState) << c.leg;
    EXPECT_FALSE(context.HasError()) << c.leg;
  }
}

TEST(ServerWizards, ADriveUnboundReadsOffAndATextIsNoState) {
  ScopedErrorContext context;
  WizardDriver wizard("C_CWindowsBasedPathWizard", "C_CRemovableDriveLetterLeg");
  // The row and the stored state use different numbers: switching the row to 0 stores
  // kDefinedByText, and that state reads back as 0.
  wizard.Set("m_nPathDefinedState", DaValue(int64_t{0}));
  EXPECT_EQ(wizard.Member("m_nPathDefinedState").GetInt(),
            CCharacteristicsDriveLegNoCase::kDefinedByText);
  EXPECT_EQ(wizard.Get("m_nPathDefinedState").GetInt(), 0);
  EXPECT_FALSE(context.HasError());
  // A text is refused even when it spells a number, and the state set before stays. The port rows
  // further down do take their numbers as text.
  wizard.Set("m_nPathDefinedState", Text("1"));
  EXPECT_TRUE(context.HasError());
  EXPECT_EQ(wizard.Member("m_nPathDefinedState").GetInt(),
            CCharacteristicsDriveLegNoCase::kDefinedByText);
}

TEST(ServerWizards, TheSecurityModeTakesOnlyANumber) {
  ScopedErrorContext context;
  WizardDriver wizard = Parsed("C_CPathSecureWizard", "https://host/dav");
  const DaValue before = wizard.Member("SecurityMode");
  ASSERT_TRUE(before.IsInteger());
  wizard.Set("SecurityMode", Text("1"));
  EXPECT_TRUE(context.HasError());
  EXPECT_EQ(wizard.Member("SecurityMode").GetInt(), before.GetInt());
  // The first context already holds the error of the refused text, so the valid change needs a
  // fresh one to show that it records none.
  ScopedErrorContext second;
  // Picks a mode other than the current one, 0 when it is 1 and otherwise 1, so the check does not
  // depend on the mode a new location starts with.
  wizard.Set("SecurityMode", DaValue(int64_t{before.GetInt() == 1 ? 0 : 1}));
  EXPECT_NE(wizard.Member("SecurityMode").GetInt(), before.GetInt());
  EXPECT_FALSE(second.HasError());
}

TEST(ServerWizards, PortsTypedAsTextAndPickersWithoutAWindow) {
  ScopedErrorContext context;
  WizardDriver sftp = Parsed("C_CPathSFTPWizard", "sftp://host/folder");
  sftp.Set("PortNumber", Text("2222"));
  EXPECT_EQ(sftp.Member("PortNumber").GetInt(), 2222);
  // A port the protocols cannot have is not taken, as the page does not take it.
  EXPECT_NE(TextIn(sftp.Result("M_GetPropertyInputRegExp", "PortNumber")), "");
  // The four texts are above 65535, zero, a number with a letter after it, and empty. Each leaves
  // 2222 in place and, unlike a wrong security mode, records no error.
  for (const DaValue& refused : {Text("222299"), Text("0"), Text("21x"), Text("")}) {
    sftp.Set("PortNumber", refused);
    EXPECT_EQ(sftp.Member("PortNumber").GetInt(), 2222);
  }
  // The upper bound from both sides: 65535 is stored, while 65536 is dropped and the FTP location
  // keeps port 21.
  sftp.Set("PortNumber", Text("65535"));
  EXPECT_EQ(sftp.Member("PortNumber").GetInt(), 65535);
  WizardDriver ftp = Parsed("C_CPathFTPWizard", "ftp://host/folder");
  ftp.Set("PortNumber", Text("65536"));
  EXPECT_EQ(ftp.Member("PortNumber").GetInt(), 21);
  // Without a profile window neither picker opens, and neither answers.
  EXPECT_TRUE(sftp.Call("M_PropertyHelper", "PrivateKeyPath").IsEmpty());
  EXPECT_TRUE(sftp.Call("M_PropertyHelper", "property_URL").IsEmpty());
  EXPECT_FALSE(context.HasError());
}

// A server's path starts at its root over FTP and at the login's home folder
// over SFTP: the location's description says which folder it uses.
TEST(ServerWizards, TheLocationSaysWhichFolderOnTheServerItUses) {
  // Has to exist before the first GetLocText, because the expected sentences below are written out
  // in English and the wizards build theirs from the same texts.
  const test::ScopedShippedTexts texts;
  const std::string meaning = GetLocText(CID("wizard_des_URL"));
  // The same kind of path is worded by protocol: "/tmp/x" over SFTP appears as "tmp/x" without its
  // leading slash, and "/pub/x" over FTP keeps it. A location without a folder gives the home
  // folder or "/". WebDAV adds nothing to the description.
  const struct {
    const char* wizard;
    const char* location;
    std::string used;  // after the description's own text
  } cases[] = {
      {"C_CPathSFTPWizard", "sftp://host/tmp/x",
       " The folder used: \"tmp/x\" below the login's home folder on host."},
      {"C_CPathSFTPWizard", "sftp://host/", " The folder used: the login's home folder on host."},
      {"C_CPathFTPWizard", "ftp://host/pub/x", " The folder used: \"/pub/x\" from the root of host."},
      {"C_CPathFTPWizard", "ftp://host", " The folder used: \"/\" from the root of host."},
      {"C_CPathWebDAVWizard", "http://host/dav/x", ""},
  };
  ScopedErrorContext context;
  for (const auto& each : cases) {
    WizardDriver wizard = Parsed(each.wizard, each.location);
    EXPECT_EQ(TextIn(wizard.Result("M_DescriptionProperty", "property_URL")), meaning + each.used)
        << each.location;
  }
  // Only the location's row tells it.
  WizardDriver sftp = Parsed("C_CPathSFTPWizard", "sftp://host/tmp/x");
  EXPECT_EQ(TextIn(sftp.Result("M_DescriptionProperty", "PortNumber")),
            GetLocText(CID("wizard_des_SFTP_Port")));
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv
