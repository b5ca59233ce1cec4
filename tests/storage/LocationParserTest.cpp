// Location texts parsed into a device location and a rest: normalisation, the
// class of the device leg, the legs of the rest, the ZIP rule, the merge of an
// edited text with the location it replaces, and the questions asked of
// locations as wholes.
#include <gtest/gtest.h>

#include <regex>

#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/PathDefinitions.h"
#include "storage/locations/PathWizard.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/ServiceHosts.h"
#include "storage/locations/VariableLegs.h"
#include "tests/storage/LocationTestSupport.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

// "Class[text]" per leg, the class key without its "C_"; a leg without a
// plain text shows its display text.
std::string Outline(CPathBase* location) {
  std::string outline;
  for (const CPathBasePtr& leg : LegsOf(location ? location->GetLegList().Peek() : nullptr)) {
    std::string text = PlainText(leg.Peek());
    if (text == "<none>") text = DisplayText(leg.Peek());
    if (!outline.empty()) outline += " ";
    outline += leg.Peek()->GetClassKey().ToString().substr(2) + "[" + text + "]";
  }
  return outline;
}

// The outline of an expectation written with class names ("FTPLeg[...]"):
// keys keep only the first characters of a long name.
std::string Keyed(const std::string& expected) {
  static const std::regex kClass("(^| )([A-Za-z0-9]+)\\[");
  std::string keyed;
  auto from = expected.cbegin();
  for (std::sregex_iterator it(expected.begin(), expected.end(), kClass), end; it != end; ++it) {
    keyed.append(from, (*it)[2].first);
    keyed += CID(("C_C" + (*it)[2].str()).c_str()).ToString().substr(2);
    from = (*it)[2].second;
  }
  return keyed.append(from, expected.cend());
}

std::string Joined(CPathBase* device, CPathBase* rest) {
  CTTPtr<CCombinedPath> whole = LocationOf({});
  whole->AddRelativePathImpl(device, false);
  whole->AddRelativePathImpl(rest, false);
  return PlainText(whole.Peek());
}

class LocationParserTest : public ::testing::Test {
 protected:
  LocationParserTest() {
    drives.Add("/", {1, 1, "root", DriveKind::Fixed, DriveOrigin::StartUp});
    drives.Add("/media/me/USB", {2, 2, "USB", DriveKind::Removable, DriveOrigin::StartUp});
    drives.Add("/media/me/DISK", {3, 3, "DISK", DriveKind::Fixed, DriveOrigin::Arrival});
    drives.Add("/mnt/nas", {4, 4, "", DriveKind::Network, DriveOrigin::StartUp});
    drives.Add("/media/A", {5, 5, "A", DriveKind::Fixed, DriveOrigin::StartUp});
    drives.Add("/media/B", {6, 6, "B", DriveKind::Fixed, DriveOrigin::StartUp});
    home.Set("QV_TEST_FOLDER", "/media/me/USB/Photos");
  }

  ScratchHome home;
  ScopedErrorContext errors;
  FakeDeviceRecords drives;
};

TEST_F(LocationParserTest, TextsGiveTheirDeviceLegsAndRests) {
  struct Case {
    std::string text;
    std::string device;  // empty: not a location
    std::string rest;
    std::string joined;
  };
  const std::string dropbox(hosts::HostOf(leg::kDropbox));
  const std::string box(hosts::HostOf(leg::kBoxStorage));
  const std::string s3 = "b.s3.us-west-1." + std::string(hosts::kS3Domain);
  const Case cases[] = {
      // Local forms keep "/" as separator and "\" in names.
      {"  \"/home/me/Docs/\" ", "FixedDriveLetter[/]",
       "FileOrFolderNameLegNoCase[home] FileOrFolderNameLegNoCase[me] "
       "FileOrFolderNameLegNoCase[Docs]",
       "/home/me/Docs"},
      {"/media/me/USB/a\\b", "RemovableDriveLetterLeg[/media/me/USB]",
       "FileOrFolderNameLegNoCase[a\\b]", "/media/me/USB/a\\b"},
      {"/media/me/DISK/x", "RemovableDriveLetterLeg[/media/me/DISK]",
       "FileOrFolderNameLegNoCase[x]", "/media/me/DISK/x"},
      {"/mnt/nas//x/", "MappedDriveLetterLeg[/mnt/nas]", "FileOrFolderNameLegNoCase[x]",
       "/mnt/nas/x"},
      {"/unknown", "FixedDriveLetter[/]", "FileOrFolderNameLegNoCase[unknown]", "/unknown"},
      {"USB (/media/me/USB)/x", "RemovableDriveLetterLeg[/media/me/USB]",
       "FileOrFolderNameLegNoCase[x]", "/media/me/USB/x"},
      {"bound DRIVE:/x", "DriveLetterLegNoCase[Bound drive:]", "FileOrFolderNameLegNoCase[x]",
       "Bound drive:/x"},
      // Every other text turns "/" into "\".
      {"//server/share/x", "ServerNameLegNoCase[server] SharepointLegNoCase[share]",
       "FileOrFolderNameLegNoCase[x]", "\\\\server\\share\\x"},
      {"C:\\x", "", "", ""},
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"nocolon", "", "", ""},
      {"gopher://host", "", "", ""},
      {"wm:/x", "", "", ""},
      {"FTP://host", "", "", ""},
      {"\"ftp://me@host/a/<date>/<Plain>/%QV_UNSET%\"", "FTPLeg[ftp://host]",
       "FileOrFolderNameLegNoCase[a] CurrentDateLegNoCase[<date>] "
       "FileOrFolderNameLegNoCase[Plain] SystemVariableLegNoCase[%QV_UNSET%]",
       "ftp://host/a/Plain/%QV_UNSET%"},
      {"ftp://h/<DaTe>/<YEAR>/<My Documents>", "FTPLeg[ftp://h]",
       "CurrentDateLegNoCase[<date>] CurrentYearLegNoCase[<year>] ShellVariableLegNoCase[<none>]",
       "ftp://h/"},
      {"sftp://me@h:22/x", "SFTPLeg[sftp://h]", "FileOrFolderNameLegNoCase[x]", "sftp://h/x"},
      {"ftp://[::1]:2121/x", "FTPLeg[ftp://[::1]]", "FileOrFolderNameLegNoCase[x]",
       "ftp://[::1]/x"},
      {"cv://x", "CorvanelStorageLeg[cv:/]", "FileOrFolderNameLegNoCase[x]", "cv://x"},
      {"Https://host:8080/x", "", "", ""},
      {"https://host:8080/x", "WebDAVLeg[https://host:8080]", "FileOrFolderNameLegNoCase[x]",
       "https://host:8080/x"},
      {"https://" + s3 + "/x", "AmazonS3Leg[https://" + s3 + "]", "FileOrFolderNameLegNoCase[x]",
       "https://" + s3 + "/x"},
      {"https://" + dropbox + "/x", "DropboxLeg[https://" + dropbox + "]",
       "FileOrFolderNameLegNoCase[x]", "https://" + dropbox + "/x"},
      {"https://" + box + "/x", "BoxStorageLeg[https://" + box + "]",
       "FileOrFolderNameLegNoCase[x]", "https://" + box + "/x"},
      // Variables stand first; the rest follows them.
      {"%QV_TEST_FOLDER%/x", "SystemVariableLegNoCase[/media/me/USB/Photos]",
       "FileOrFolderNameLegNoCase[x]", "/media/me/USB/Photos\\x"},
      {"<desktop>", "ShellVariableLegNoCase[<desktop>]", "", "<desktop>"},
      // The ZIP rule: the last name's extension in any case, and only the last.
      {"/media/me/USB/dir/Backup.ZIP", "LocalArchiveLeg[/media/me/USB]",
       "FileOrFolderNameLegNoCase[dir] FileOrFolderNameLegNoCase[Backup.ZIP]",
       "/media/me/USB/dir/Backup.ZIP"},
      {"/media/me/USB/a.zip.bak", "RemovableDriveLetterLeg[/media/me/USB]",
       "FileOrFolderNameLegNoCase[a.zip.bak]", "/media/me/USB/a.zip.bak"},
      {"ftp://host/zips/a.zip", "LocalArchiveLeg[ftp://host]",
       "FileOrFolderNameLegNoCase[zips] FileOrFolderNameLegNoCase[a.zip]", "ftp://host/zips/a.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPathBasePtr device;
    CPathBasePtr rest;
    CTTPtr<CUnivList> lists;
    const bool parsed = CFuncPathDefinitions::ParsePathFromString(c.text, device, lists, rest);
    ASSERT_EQ(parsed, !c.device.empty());
    if (!parsed) continue;
    EXPECT_EQ(Outline(device.Peek()), Keyed(c.device));
    EXPECT_EQ(Outline(rest.Peek()), Keyed(c.rest));
    const std::string joined = Joined(device.Peek(), rest.Peek());
    EXPECT_EQ(joined, c.joined);
    // The joined text names the same device again.
    CPathBasePtr again;
    CPathBasePtr againRest;
    CTTPtr<CUnivList> againLists;
    if (c.device.starts_with("SystemVariable") || c.device.starts_with("ShellVariable")) continue;
    ASSERT_TRUE(CFuncPathDefinitions::ParsePathFromString(joined, again, againLists, againRest));
    EXPECT_EQ(Outline(again.Peek()), Keyed(c.device));
  }
}

TEST_F(LocationParserTest, TheHomeFolderStandsForTheTilde) {
  for (const std::string text : {"~", "~/Docs"}) {
    SCOPED_TRACE(text);
    CPathBasePtr device;
    CPathBasePtr rest;
    CTTPtr<CUnivList> lists;
    ASSERT_TRUE(CFuncPathDefinitions::ParsePathFromString(text, device, lists, rest));
    EXPECT_EQ(Joined(device.Peek(), rest.Peek()), home.Home() + text.substr(1));
  }
}

TEST_F(LocationParserTest, DefinedMemberListsNameWhatTheTextGave) {
  CPathBasePtr device;
  CPathBasePtr rest;
  CTTPtr<CUnivList> lists;
  ASSERT_TRUE(CFuncPathDefinitions::ParsePathFromString("//srv/share/x", device, lists, rest));
  ASSERT_EQ(lists->GetItemCount(), 2u);
  EXPECT_EQ(KeysOf(dynamic_cast<CUnivList*>(lists->GetHead().GetPtr())),
            std::vector<std::string>{"m_sAsStringPtr"});
  ASSERT_TRUE(
      CFuncPathDefinitions::ParsePathFromString("ftp://me:pw@host:2121/x", device, lists, rest));
  EXPECT_EQ(KeysOf(dynamic_cast<CUnivList*>(lists->GetTail().GetPtr())),
            (std::vector<std::string>{"Password", "LoginName", "PortNumber", "m_sAsStringPtr"}));
}

// The location after an edit of the text, starting from `before`.
CPathBasePtr Edited(CPathBasePtr before, const std::string& text) {
  CPathBasePtr rest;
  EXPECT_TRUE(CFuncPathDefinitions::CreatePathFromString(text, before, rest)) << text;
  return before;
}

CPathBasePtr Parsed(const std::string& text) { return Edited(CPathBasePtr(), text); }

std::string LegMemberText(CPathBase* location, const CID& key) {
  const DaValue value = GetDeviceLegOfPath(location)->GetMember(key);
  return value.IsInteger() ? std::to_string(value.GetInt()) : TextOf(value);
}

// A server's text is an address: its login and port go into the members, the
// host is the leg's text, and a text that is no address says which part is
// wrong. A password is never part of the location's text.
TEST_F(LocationParserTest, ServerTextsAreReadAsAddresses) {
  struct Case {
    std::string text;
    std::string device;  // the outline; empty: refused
    std::string login, password, port;
    std::string refusal;  // a part of the reason the text is refused
  };
  const std::vector<Case> cases = {
      {"ftp://u:s3cret:pw@127.0.0.1:2121/x", "FTPLeg[ftp://127.0.0.1]", "u", "s3cret:pw", "2121",
       ""},
      {"ftp://u%40corp:p%2Fw%25@host/x", "FTPLeg[ftp://host]", "u@corp", "p/w%", "21", ""},
      {"ftp://[::1]:2121/x", "FTPLeg[ftp://[::1]]", "", "", "2121", ""},
      {"ftp://u@h:0/x", "", "", "", "", "the port \"0\" is not a number from 1 to 65535"},
      {"ftp://u@h:65536/x", "", "", "", "", "the port \"65536\""},
      {"ftp://u:p@/x", "", "", "", "", "the host is missing"},
      {"ftp://@h/x", "", "", "", "", "the user name before \"@\" is empty"},
      {"ftp://u:100%@h/x", "", "", "", "", "the password holds a \"%\""},
      {"ftp://u%0D%0AQUIT:p@h/x", "", "", "", "", "the user name holds a control character"},
      {"ftp://u:p@h@evil/x", "", "", "", "", "the host \"h@evil\" holds \"@\""},
      {"ftp://[::1/x", "", "", "", "", "the host \"[::1\" is no IPv6 address"},
      {"ftp://[::1]x/y", "", "", "", "", "the text \"x\" after the IPv6 address is no port"},
      {"ftps://u:p@h/x", "", "", "", "", "the scheme \"ftps\" names no kind of location"},
      {"sftp://u:s3cret:pw@127.0.0.1:2222/x", "SFTPLeg[sftp://127.0.0.1]", "u", "s3cret:pw",
       "2222", ""},
      {"sftp://[fe80::1]/x", "SFTPLeg[sftp://[fe80::1]]", "", "", "22", ""},
      {"sftp://u@h:22x/x", "", "", "", "", "the port \"22x\""},
      {"http://u:p@127.0.0.1:8080/dav", "WebDAVLeg[http://127.0.0.1:8080]", "u", "p", "8080",
       ""},
      {"https://u:s3cret:pw@127.0.0.1/dav", "WebDAVLeg[https://127.0.0.1]", "u", "s3cret:pw",
       "443", ""},
      {"https://[::1]:8443/dav", "WebDAVLeg[https://[::1]:8443]", "", "", "8443", ""},
      {"http://u:p@h:port/dav", "", "", "", "", "the port \"port\""},
      {"https://u:p@my host/dav", "", "", "", "", "the host \"my host\" holds \" \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPathBasePtr device, rest;
    CTTPtr<CUnivList> lists;
    std::string refusal;
    const bool parsed =
        CFuncPathDefinitions::ParsePathFromString(c.text, device, lists, rest, &refusal);
    ASSERT_EQ(parsed, !c.device.empty()) << refusal;
    if (!parsed) {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
      EXPECT_EQ(refusal.find("s3cret"), std::string::npos) << refusal;
      continue;
    }
    EXPECT_EQ(Outline(device.Peek()), Keyed(c.device));
    EXPECT_EQ(LegMemberText(device.Peek(), LoginName), c.login);
    EXPECT_EQ(LegMemberText(device.Peek(), Password), c.password);
    EXPECT_EQ(LegMemberText(device.Peek(), PortNumber), c.port);
    EXPECT_EQ(Joined(device.Peek(), rest.Peek()).find('@'), std::string::npos);
  }
}

TEST_F(LocationParserTest, ADriveEditKeepsTheLoginAndSecurityLayer) {
  CPathBasePtr before = Parsed("/media/A/x");
  CPathBase* drive = GetDeviceLegOfPath(before.Peek());
  drive->LSet(LoginName, StringOf("me"));
  drive->LSet(Password, StringOf("pw"));
  drive->LSet(SecurityLayerState, 2);
  drive->LSet(SecurityLayerPassword, StringOf("layer"));
  const CPathBasePtr after = Edited(before, "/media/B/x");
  EXPECT_EQ(PlainText(after.Peek()), "/media/B");
  EXPECT_EQ(LegMemberText(after.Peek(), LoginName), "me");
  EXPECT_EQ(LegMemberText(after.Peek(), Password), "pw");
  EXPECT_EQ(LegMemberText(after.Peek(), SecurityLayerState), "2");
  EXPECT_EQ(LegMemberText(after.Peek(), SecurityLayerPassword), "layer");
  // The display form moves it to the drive it names too.
  EXPECT_EQ(PlainText(Edited(after, "A (/media/A)/x").Peek()), "/media/A");
}

TEST_F(LocationParserTest, APasswordStaysWithItsHostAndLogin) {
  struct Case {
    std::string edit;
    std::string login;
    std::string password;
  };
  const Case cases[] = {
      {"ftp://HOST1/y", "me", "pw"},            // the same host in other letters
      {"ftp://host2/x", "me", ""},              // another host
      {"ftp://you@host1/x", "you", ""},         // another login
      {"ftp://you:new@host2/x", "you", "new"},  // the text gives its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    CPathBasePtr before = Parsed("ftp://me:pw@host1/x");
    GetDeviceLegOfPath(before.Peek())->LSet(SecurityLayerPassword, StringOf("layer"));
    const CPathBasePtr after = Edited(before, c.edit);
    EXPECT_EQ(LegMemberText(after.Peek(), LoginName), c.login);
    EXPECT_EQ(LegMemberText(after.Peek(), Password), c.password);
    EXPECT_EQ(LegMemberText(after.Peek(), SecurityLayerPassword), "layer");
  }
  // A share is a host too.
  CPathBasePtr share = Parsed("//nas/photos");
  GetDeviceLegOfPath(share.Peek())->LSet(Password, StringOf("pw"));
  EXPECT_EQ(LegMemberText(Edited(share, "//NAS/photos/x").Peek(), Password), "pw");
  EXPECT_EQ(LegMemberText(Edited(share, "//nas/other").Peek(), Password), "");
}

TEST_F(LocationParserTest, AnEditOfTheSameConnectionUpdatesTheLocationInPlace) {
  CPathBasePtr before = Parsed("ftp://host1/x");
  CPathBase* object = before.Peek();
  const CPathBasePtr after = Edited(before, "ftp://host2/y");
  EXPECT_EQ(after.Peek(), object);
  EXPECT_EQ(PlainText(after.Peek()), "ftp://host2");
  // A text that gives another characteristic makes a new location.
  const CPathBasePtr ported = Edited(before, "ftp://host2:2121/y");
  EXPECT_NE(ported.Peek(), object);
  EXPECT_EQ(LegMemberText(ported.Peek(), PortNumber), "2121");
  // Another kind of storage replaces it.
  EXPECT_NE(Edited(before, "/media/A").Peek(), object);
  // Two archives: the current one follows the file to its new storage.
  CPathBasePtr archive = Parsed("/media/A/a.zip");
  GetDeviceLegOfPath(archive.Peek())->LSet(ArchivePassword, StringOf("zip"));
  CPathBase* archiveObject = archive.Peek();
  const CPathBasePtr moved = Edited(archive, "ftp://host/a.zip");
  EXPECT_EQ(moved.Peek(), archiveObject);
  EXPECT_EQ(PlainText(moved.Peek()), "ftp://host");
  EXPECT_EQ(LegMemberText(moved.Peek(), ArchivePassword), "zip");
}

TEST_F(LocationParserTest, WizardsByStorageKind) {
  struct Case {
    std::string text;
    const char* wizard;  // null: none
  };
  const Case cases[] = {
      {"", "C_CWindowsBasedPathWizard"},
      {"/media/A", "C_CWindowsBasedPathWizard"},
      {"//nas/share", "C_CWindowsBasedPathWizard"},
      {"%QV_UNSET%", "C_CWindowsBasedPathWizard"},
      {"ftp://h", "C_CPathFTPWizard"},
      {"https://h", "C_CPathWebDAVWizard"},
      {"/media/A/a.zip", "C_CPathLocalArchiveWizard"},
      {"cv://", "C_CPathCorvanelStorageWizard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CPathBasePtr location = c.text.empty() ? CPathBasePtr() : Parsed(c.text);
    CSPtr wizard;
    EXPECT_EQ(CFuncPathDefinitions::CreateWizard(location.Peek(), nullptr, DaValue(7), wizard), 1);
    ASSERT_TRUE(wizard.Get());
    EXPECT_EQ(wizard->GetClassKey(), CID(c.wizard));
  }
  CSPtr none;
  EXPECT_EQ(
      CFuncPathDefinitions::CreateWizard(
          LocationOf({MakeNewObject<CActiveSyncLeg>().Peek()}).Peek(), nullptr, DaValue(7), none),
      0);
  EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(LocationParserTest, DefaultDeviceLocations) {
  struct Case {
    int32_t kind;
    const char* leg;
  };
  for (const Case c : {Case{3, "C_CDriveLetterLegNoCase"}, Case{4, "C_CFTPLeg"},
                       Case{6, "C_CAmazonS3Leg"}, Case{10, "C_CLocalArchiveLeg"},
                       Case{15, "C_CDropboxLeg"}, Case{19, "C_CCorvanelStorageLeg"}}) {
    SCOPED_TRACE(c.kind);
    CPathBasePtr location;
    ASSERT_TRUE(CFuncPathDefinitions::CreateDefaultDevicePath(c.kind, location));
    EXPECT_EQ(GetDeviceLegClassKey(location.Peek()), CID(c.leg));
  }
  CPathBasePtr drive;
  ASSERT_TRUE(CFuncPathDefinitions::CreateDefaultDevicePath(3, drive));
  EXPECT_EQ(PlainText(drive.Peek()), "/");
  const uint64_t checks = ViolatedCheckCount();
  CPathBasePtr none;
  EXPECT_FALSE(CFuncPathDefinitions::CreateDefaultDevicePath(9, none));
  EXPECT_EQ(ViolatedCheckCount(), checks + 1);
}

TEST_F(LocationParserTest, TheSecurityLayerIsCopiedBetweenLegsThatOfferIt) {
  const CPathBasePtr ftp = Parsed("ftp://h");
  const CPathBasePtr s3 = Parsed("https://b.s3." + std::string(hosts::kS3Domain));
  CPathBase* from = GetDeviceLegOfPath(ftp.Peek());
  from->LSet(SecurityLayerState, 2);
  from->LSet(SecurityLayerPassword, StringOf("layer"));
  from->LSet(SecurityLayerCompressLevel, 7);
  EXPECT_TRUE(CFuncPathDefinitions::CopySecurityLayerSettings(s3.Peek(), ftp.Peek()));
  EXPECT_EQ(LegMemberText(s3.Peek(), SecurityLayerState), "2");
  EXPECT_EQ(LegMemberText(s3.Peek(), SecurityLayerPassword), "layer");
  EXPECT_EQ(LegMemberText(s3.Peek(), SecurityLayerCompressLevel), "7");
  // Duplicated, not shared.
  from->LSet(SecurityLayerPassword, StringOf("changed"));
  EXPECT_EQ(LegMemberText(s3.Peek(), SecurityLayerPassword), "layer");
  const CPathBasePtr archive = Parsed("/media/A/a.zip");
  EXPECT_FALSE(CFuncPathDefinitions::CopySecurityLayerSettings(archive.Peek(), ftp.Peek()));
  EXPECT_TRUE(CFuncPathDefinitions::CopySecurityLayerSettings(ftp.Peek(), ftp.Peek()));
  EXPECT_FALSE(CFuncPathDefinitions::CopySecurityLayerSettings(nullptr, ftp.Peek()));
}

TEST_F(LocationParserTest, SamePaths) {
  const CPathBasePtr a = Parsed("/media/A/x");
  const CPathBasePtr b = Parsed("/media/B/x");
  EXPECT_TRUE(IsSamePath(a.Peek(), b.Peek(), false));
  EXPECT_FALSE(IsSamePath(a.Peek(), b.Peek(), true));
  EXPECT_TRUE(IsSamePath(a.Peek(), Parsed("/media/A/y").Peek(), true));
  EXPECT_TRUE(IsSamePath(nullptr, nullptr, true));
  EXPECT_FALSE(IsSamePath(a.Peek(), nullptr, false));
  GetDeviceLegOfPath(b.Peek())->LSet(LoginName, StringOf("me"));
  EXPECT_FALSE(IsSamePath(a.Peek(), b.Peek(), false));
  EXPECT_FALSE(IsSamePath(a.Peek(), Parsed("//nas/share").Peek(), false));
}

TEST_F(LocationParserTest, DefaultWinnerRanks) {
  struct Case {
    std::string text;
    int64_t rank;
    bool securityLayer;
  };
  const Case cases[] = {
      {"/media/A", 1, false},        {"/media/A", 10, true}, {"//nas/share", 3, false},
      {"/media/A/a.zip", 10, false}, {"ftp://h", 50, false}, {"ftp://h", 500, true},
      {"%QV_UNSET%", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CPathBasePtr location = Parsed(c.text);
    if (c.securityLayer) GetDeviceLegOfPath(location.Peek())->LSet(SecurityLayerState, 1);
    EXPECT_EQ(GetDefaultWinnerRank(location.Peek()), c.rank);
  }
  EXPECT_EQ(GetDefaultWinnerRank(LocationOf({MakeNewObject<CActiveSyncLeg>().Peek()}).Peek()), -1);
  EXPECT_EQ(GetDefaultWinnerRank(nullptr), -1);
}

}  // namespace
}  // namespace qv::test
