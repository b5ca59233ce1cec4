// The device legs of servers, clouds, archives and mobile devices: texts as a
// user writes them, parsed into members and a rest, saved and read back,
// written in their text form and parsed again to the same leg.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "framework/errors/ErrorReporting.h"
#include "settings/documents/SettingsFile.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/ServiceHosts.h"
#include "tests/storage/LocationTestSupport.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

std::string Slashed(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

std::string AsciiUpper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char above 127 may have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// One row of the parse table. A row whose parse fails still has its members and keys checked,
// because a parse may set some of them before it gives up. The rest and the text form are compared
// only for rows that parse.
struct ParseCase {
  const char* leg;   // class key
  std::string text;  // as the user writes it
  bool parses;
  // Only the members listed are compared, so an empty map checks none. Numbers stand here in
  // decimal, as MemberAsText gives them.
  std::map<std::string, std::string> members;  // after the parse
  // Compared as a whole with the list the parse filled, so a missing, extra or reordered key fails
  // the row.
  std::vector<std::string> keys;               // recorded, in order
  // Written with "\", since the text has gone through Slashed before the parse.
  std::string rest;
  std::string form;      // the text form; empty: none expected
  bool reparses = true;  // false where the form cannot say what the text said
};

// The expected texts take their hosts from ServiceHosts.h, so the rows follow when a host changes
// there. The std::string copies let the rows join them with literals by "+".
const std::string kS3 = std::string(hosts::kS3Domain);
const std::string kS3China = std::string(hosts::kS3ChinaDomain);
const std::string kBlob = std::string(hosts::kAzureBlobSuffix);
const std::string kTolbrane = std::string(hosts::HostOf(leg::kTolbrane));
const std::string kGcs = std::string(hosts::HostOf(leg::kGoogleCloudStorage));
const std::string kOneDrive = std::string(hosts::HostOf(leg::kSkyDrive));
const std::string kGoogleDrive = std::string(hosts::HostOf(leg::kGoogleDocs));
const std::string kBox = std::string(hosts::HostOf(leg::kBoxStorage));
const std::string kDropbox = std::string(hosts::HostOf(leg::kDropbox));
const std::string kKeep = std::string(hosts::HostOf(leg::kIKeepInCloud));
const std::string kPlaceholder = std::string(hosts::kPlaceholderHost);

std::vector<ParseCase> Cases() {
  // For S3 the last ".s3." divides bucket from region: "data.s3.copy.s3.us-west-1" gives the
  // bucket "data.s3.copy" and region number 1. A host without a bucket, or with a region that is
  // not known, fails after SecurityMode has been recorded. For Google Cloud Storage a missing
  // folder gives "default_bucket", whereas a lone trailing slash stores an empty bucket name; both
  // print as "default_bucket".
  return {
      // FTP
      {"C_CFTPLeg",
       "ftp://me:pa:ss@host:2121/dir/sub",
       true,
       {{"LoginName", "me"}, {"Password", "pa:ss"}, {"PortNumber", "2121"}},
       {"Password", "LoginName", "PortNumber", "m_sAsStringPtr"},
       "dir\\sub",
       "ftp://host"},
      // "@" ends the login: a host cannot hold one.
      {"C_CFTPLeg", "ftp://a@b@host", false, {{"LoginName", ""}}, {}, "", ""},
      {"C_CFTPLeg",
       "ftp://host:",
       true,
       {{"PortNumber", "21"}},
       {"m_sAsStringPtr"},
       "",
       "ftp://host"},
      {"C_CFTPLeg", "ftp://host:abc/x", false, {{"PortNumber", "21"}}, {}, "", ""},
      {"C_CFTPLeg", "ftp://", true, {}, {"m_sAsStringPtr"}, "", "ftp://" + kPlaceholder, false},
      {"C_CFTPLeg", "FTP://host", false, {}, {}, "", ""},
      {"C_CFTPLeg", "ftp:host", false, {}, {}, "", ""},
      {"C_CFTPLeg", "ftp:", false, {}, {}, "", ""},
      // SFTP reads its login and port out of the text as FTP does.
      {"C_CSFTPLeg",
       "sftp://me@host:2222/x",
       true,
       {{"LoginName", "me"}, {"PortNumber", "2222"}, {"m_sAsStringPtr", "host"}},
       {"LoginName", "PortNumber", "m_sAsStringPtr"},
       "x",
       "sftp://host"},
      {"C_CSFTPLeg", "Sftp://host", false, {}, {}, "", ""},
      // WebDAV
      {"C_CWebDAVLeg",
       "https://host/x",
       true,
       {{"SecurityMode", "1"}, {"PortNumber", "443"}},
       {"SecurityMode", "PortNumber", "m_sAsStringPtr"},
       "x",
       "https://host"},
      {"C_CWebDAVLeg",
       "http://host:8080/x",
       true,
       {{"SecurityMode", "0"}, {"PortNumber", "8080"}},
       {"SecurityMode", "PortNumber", "m_sAsStringPtr"},
       "x",
       "http://host:8080"},
      {"C_CWebDAVLeg",
       "http://host:443",
       true,
       {{"PortNumber", "443"}},
       {"SecurityMode", "PortNumber", "m_sAsStringPtr"},
       "",
       "http://host:443"},
      {"C_CWebDAVLeg",
       "https://host:80",
       true,
       {{"SecurityMode", "1"}, {"PortNumber", "80"}},
       {"SecurityMode", "PortNumber", "m_sAsStringPtr"},
       "",
       "https://host"},
      {"C_CWebDAVLeg", "ftp://host", false, {}, {}, "", ""},
      {"C_CWebDAVLeg",
       "https:host",
       false,
       {{"SecurityMode", "1"}, {"PortNumber", "443"}},
       {"SecurityMode", "PortNumber"},
       "",
       ""},
      // The online backup service and the storage server.
      {"C_CTolbraneLeg", "http://" + kTolbrane + "/x", true, {}, {}, "x", "https://" + kTolbrane},
      {"C_CTolbraneLeg", "https://" + AsciiUpper(kTolbrane), false, {}, {}, "", ""},
      {"C_CCorvanelStorageLeg", "cv://", true, {}, {}, "", "cv:/"},
      {"C_CCorvanelStorageLeg", "cv://Docs/x", true, {}, {}, "Docs\\x", "cv:/"},
      {"C_CCorvanelStorageLeg", "cv:x", false, {}, {}, "", ""},
      {"C_CCorvanelStorageLeg", "CV://", false, {}, {}, "", ""},
      // S3
      {"C_CAmazonS3Leg",
       "https://Photos.S3.EU-West-3." + kS3 + "/2024",
       true,
       {{"SecurityMode", "1"}, {"BucketName", "photos"}, {"RegionLocation", "17"}},
       {"SecurityMode", "RegionLocation", "BucketName"},
       "2024",
       "https://photos.s3.eu-west-3." + kS3},
      {"C_CAmazonS3Leg",
       "http://data.s3.copy.s3.us-west-1." + kS3,
       true,
       {{"BucketName", "data.s3.copy"}, {"RegionLocation", "1"}},
       {"SecurityMode", "RegionLocation", "BucketName"},
       "",
       "http://data.s3.copy.s3.us-west-1." + kS3},
      {"C_CAmazonS3Leg",
       "https://b.s3.cn-north-1." + kS3China,
       true,
       {{"BucketName", "b"}, {"RegionLocation", "13"}},
       {"SecurityMode", "RegionLocation", "BucketName"},
       "",
       "https://b.s3.cn-north-1." + kS3China},
      {"C_CAmazonS3Leg", "https://bucket." + kS3, false, {}, {"SecurityMode"}, "", ""},
      {"C_CAmazonS3Leg", "https://s3.us-west-1." + kS3, false, {}, {"SecurityMode"}, "", ""},
      {"C_CAmazonS3Leg",
       "https://bucket.s3.example.com",
       false,
       {{"SecurityMode", "1"}},
       {"SecurityMode"},
       "",
       ""},
      {"C_CAmazonS3Leg", "https://b.s3.mars-1." + kS3, false, {}, {"SecurityMode"}, "", ""},
      // Azure: the container is the first folder.
      {"C_CWindowsAzureLeg",
       "https://acct." + kBlob + "/box/photos",
       true,
       {{"Account", "acct"}, {"Container", "box"}, {"SecurityMode", "1"}},
       {"SecurityMode", "Account", "Container"},
       "photos",
       "https://acct." + kBlob + "/box"},
      {"C_CWindowsAzureLeg",
       "http://elsewhere.example/c",
       true,
       {{"Account", ""}, {"Container", "c"}},
       {"SecurityMode", "Account", "Container"},
       "",
       "http://" + kBlob + "/c"},
      // Google Cloud Storage: the bucket is the first folder.
      {"C_CGoogleCloudStorageLeg",
       "https://" + kGcs,
       true,
       {{"BucketName", "default_bucket"}},
       {"SecurityMode", "BucketName"},
       "",
       "https://" + kGcs + "/default_bucket"},
      {"C_CGoogleCloudStorageLeg",
       "https://" + kGcs + "/b1/x",
       true,
       {{"BucketName", "b1"}},
       {"SecurityMode", "BucketName"},
       "x",
       "https://" + kGcs + "/b1"},
      {"C_CGoogleCloudStorageLeg",
       "https://" + kGcs + "/",
       true,
       {{"BucketName", ""}},
       {"SecurityMode", "BucketName"},
       "",
       "https://" + kGcs + "/default_bucket"},
      // Fixed hosts: some look at the scheme, some do not.
      {"C_CSkyDriveLeg", "ftp://" + kOneDrive + "/x", true, {}, {}, "x", "https://" + kOneDrive},
      {"C_CGoogleDocsLeg", "ftp://" + kGoogleDrive, false, {}, {}, "", ""},
      {"C_CGoogleDocsLeg",
       "http://" + kGoogleDrive + "/x",
       true,
       {},
       {},
       "x",
       "https://" + kGoogleDrive},
      {"C_CBoxStorageLeg", "ftp://" + kBox, false, {}, {}, "", ""},
      {"C_CBoxStorageLeg", "https://" + kBox, true, {}, {}, "", "https://" + kBox},
      {"C_CDropboxLeg", "https://" + kDropbox + "/a", true, {}, {}, "a", "https://" + kDropbox},
      {"C_CDropboxLeg", "https://" + AsciiUpper(kDropbox), false, {}, {}, "", ""},
      // IKeepInCloud: the login is the account's own host label.
      {"C_CIKeepInCloudLeg",
       "https://alice." + kKeep + ":8443/x",
       true,
       {{"LoginName", "alice"},
        {"PortNumber", "8443"},
        {"SecurityMode", "1"},
        {"m_sAsStringPtr", ""}},
       {"SecurityMode", "PortNumber", "m_sAsStringPtr", "LoginName"},
       "x",
       "https://alice." + kKeep + ":8443"},
      // The mobile device skips what stands before the first "\".
      {"C_CActiveSyncLeg", "wm:/Documents/x", true, {}, {}, "Documents\\x", "wm:"},
      {"C_CActiveSyncLeg", "wm:Phone/Documents", true, {}, {}, "Documents", "wm:"},
      {"C_CActiveSyncLeg", "wm:", true, {}, {}, "", "wm:"},
      {"C_CActiveSyncLeg", "WM:/x", false, {}, {}, "", ""},
      {"C_CLocalArchiveLeg", "/media/a.zip", false, {}, {}, "", ""},
  };
}

// The value of a member as text: numbers in decimal, strings as they are.
std::string MemberAsText(CPathBase* leg, const std::string& key) {
  // The tables hold keys as text, so a CID is made for each lookup. Turning numbers into decimal,
  // 2121 into "2121", lets one map of strings describe ports and names alike.
  const DaValue value = leg->GetMember(CID(key.c_str()));
  return value.IsInteger() ? std::to_string(value.GetInt()) : TextOf(value);
}

// GoogleTest builds a new fixture for each test, so files, errors and drive records from one test
// do not reach the next. Members are constructed in the order they are declared and destroyed in
// reverse.
class RemoteLegsTest : public ::testing::Test {
 protected:
  ScratchHome home;
  ScopedErrorContext errors;
  // Holds no drives until a test adds them; here the archive test does so for the drive its file
  // lies on.
  FakeDeviceRecords drives;
  // Must stay below home, whose value it uses while the fixture is being constructed. The rows of
  // the parse test all save to this one file, each over the one before.
  std::string file = home / "leg.xml";
};

// Takes each row through three stages: the parse of the user's text, a save to XML and read back,
// and a second parse from the text form. The same members and form are expected after the first
// two, and an equal leg with the same form after the third.
TEST_F(RemoteLegsTest, TextsParseIntoMembersAndReadBackThroughTheirTextForm) {
  for (const ParseCase& c : Cases()) {
    // Puts the class key and the text into any failure message, since all rows share the same
    // assertions.
    SCOPED_TRACE(c.leg + std::string(" ") + c.text);
    CPathBasePtr leg(CreateObjectByClassKey(CID(c.leg)));
    // An ASSERT ends the whole test and not just this row, so the rows after a failing one are not
    // run.
    ASSERT_NE(leg.Peek(), nullptr);
    // Collects the keys of the members the parse sets, in the order it records them.
    const CTTPtr<CUnivList> defined = MakeNewObject<CUnivList>();
    // Starts with a text no row expects, so a successful parse has to write the rest even when it
    // is empty.
    std::string rest = "untouched";
    const bool parsed =
        leg->ParseFromString(Slashed(c.text), nullptr, nullptr, defined.Peek(), rest);
    ASSERT_EQ(parsed, c.parses);
    // Stands before the check for a failed parse on purpose: "https:host" is refused, yet it must
    // have left SecurityMode 1 and PortNumber 443 behind.
    for (const auto& [key, value] : c.members)
      EXPECT_EQ(MemberAsText(leg.Peek(), key), value) << key;
    EXPECT_EQ(KeysOf(defined.Peek()), c.keys);
    // A refused text has no expected rest or form, and there is nothing worth saving.
    if (!parsed) continue;
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(PlainText(leg.Peek()), c.form);

    // Saved and read back, the leg has the same members and text form.
    ASSERT_TRUE(SaveObjectToXmlFile(LocationOf({leg.Peek()}).Peek(), file));
    // Held for the rest of the pass because read, taken from it below, is a plain pointer that
    // keeps nothing alive.
    const CSPtr loaded = LoadObjectFromXmlFile(file);
    CPathBase* read = GetDeviceLegOfPath(PathOf(DaValue(loaded)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetClassKey(), leg->GetClassKey());
    // Members the text form leaves out, such as the FTP login and password, can only have come
    // through the XML file.
    for (const auto& [key, value] : c.members) EXPECT_EQ(MemberAsText(read, key), value) << key;
    EXPECT_EQ(PlainText(read), c.form);

    // The text form parses to an equal leg with the same text form.
    if (!c.reparses) continue;
    CPathBasePtr again(CreateObjectByClassKey(CID(c.leg)));
    again->AssignMembers(read);
    std::string ignored;
    // Also shows that a parse works without a list to record keys in.
    ASSERT_TRUE(again->ParseFromString(Slashed(c.form), nullptr, nullptr, nullptr, ignored));
    EXPECT_TRUE(again->IsSameLeg(read));
    EXPECT_EQ(PlainText(again.Peek()), c.form);
  }
}

// Sets members directly, without a parse, and asks the leg whether they are enough to connect. The
// rows mostly come in pairs or neighbours that differ in one member, so that each shows what tips
// the answer: a host is enough for FTP, while SFTP wants a login as well.
TEST_F(RemoteLegsTest, CompletenessFollowsTheMembersEachStorageNeeds) {
  struct Case {
    const char* leg;
    // Texts and numbers are kept apart because they are stored differently: a text becomes a
    // string object, a number is set as it is.
    std::map<std::string, std::string> texts;
    std::map<std::string, int> numbers;
    bool complete;
  };
  // For the storage server, LocationMethod decides what is needed: method 0 with a host but port 0
  // is incomplete, while method 1 is satisfied by MSName without any host. For S3 both keys
  // suffice until RegionLocation is 18, the same number that leaves the leg without a text form.
  // One access token completes Dropbox but not Box, and even two tokens do not complete Google
  // Cloud Storage.
  const Case cases[] = {
      {"C_CFTPLeg", {}, {}, false},
      {"C_CFTPLeg", {{"m_sAsStringPtr", "host"}}, {}, true},
      {"C_CSFTPLeg", {{"m_sAsStringPtr", "host"}}, {}, false},
      {"C_CSFTPLeg", {{"m_sAsStringPtr", "host"}, {"LoginName", "me"}}, {}, true},
      {"C_CTolbraneLeg", {{"LoginName", "me"}}, {}, false},
      {"C_CTolbraneLeg", {{"LoginName", "me"}, {"Password", "pw"}}, {}, true},
      {"C_CCorvanelStorageLeg",
       {{"HostName", "h"}},
       {{"LocationMethod", 0}, {"PortNumber", 0}},
       false},
      {"C_CCorvanelStorageLeg", {{"HostName", "h"}}, {{"PortNumber", 9}}, true},
      {"C_CCorvanelStorageLeg", {{"MSName", "id"}}, {{"LocationMethod", 1}}, true},
      {"C_CAmazonS3Leg", {{"AccessKeyID", "a"}, {"SecretAccessKeyID", "s"}}, {}, true},
      {"C_CAmazonS3Leg",
       {{"AccessKeyID", "a"}, {"SecretAccessKeyID", "s"}},
       {{"RegionLocation", 18}},
       false},
      {"C_CWindowsAzureLeg", {{"Account", "a"}, {"SharedKey", "k"}}, {}, false},
      {"C_CWindowsAzureLeg", {{"Account", "a"}, {"SharedKey", "k"}, {"Container", "c"}}, {}, true},
      {"C_CDropboxLeg", {{"AccessToken", "t"}}, {}, true},
      {"C_CBoxStorageLeg", {{"AccessToken", "t"}}, {}, false},
      {"C_CSkyDriveLeg", {{"AccessToken", "t"}, {"RefreshToken", "r"}}, {}, true},
      {"C_CGoogleDocsLeg", {{"AccessToken", "t"}, {"RefreshToken", "r"}}, {}, true},
      {"C_CAmazonCloudDriveLeg", {{"AccessToken", "t"}, {"RefreshToken", "r"}}, {}, false},
      {"C_CGoogleCloudStorageLeg", {{"AccessToken", "t"}, {"RefreshToken", "r"}}, {}, false},
      {"C_CIKeepInCloudLeg", {{"m_sAsStringPtr", "h"}, {"LoginName", "me"}}, {}, false},
      {"C_CActiveSyncLeg", {}, {{"SecurityLayerState", 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leg);
    CPathBasePtr leg(CreateObjectByClassKey(CID(c.leg)));
    for (const auto& [key, text] : c.texts) {
      // The leg's own text is set through SetText and not by key. The cast gives null for a leg
      // that is no CStringPathLeg, so a row may use this key only with a leg class derived from
      // it.
      if (key == "m_sAsStringPtr")
        dynamic_cast<CStringPathLeg*>(leg.Peek())->SetText(text);
      else
        leg->LSet(CID(key.c_str()), StringOf(text));
    }
    for (const auto& [key, number] : c.numbers) leg->LSet(CID(key.c_str()), number);
    EXPECT_EQ(leg->IsAttributesDefine(), c.complete);
  }
}

// Covers states a parsed text does not lead to: an empty bucket, a region without a name, a WebDAV
// leg without a host, and legs joined into whole paths.
TEST_F(RemoteLegsTest, TextFormsOfLegsTheTextCannotFill) {
  CTTPtr<CAmazonS3Leg> s3 = MakeNewObject<CAmazonS3Leg>();
  s3->LSet(BucketName, StringOf(""));
  // An empty bucket name prints as "default_bucket". The leg's initial region adds no region part,
  // so "s3." is followed directly by the domain.
  EXPECT_EQ(PlainText(s3.Peek()), "http://default_bucket.s3." + kS3);
  s3->LSet(RegionLocation, 18);
  EXPECT_EQ(PlainText(s3.Peek()), "<none>");
  EXPECT_EQ(
      PlainText(LocationOf({s3.Peek(), NewTextLeg<CFileOrFolderNameLegNoCase>("x").Peek()}).Peek()),
      "x");

  CTTPtr<CWebDAVLeg> dav = MakeNewObject<CWebDAVLeg>();
  dav->LSet(SecurityMode, 1);
  EXPECT_EQ(PlainText(dav.Peek()), "https://" + kPlaceholder);

  // Joined with the first leg's separator; the storage server's "cv:/" gives "cv://".
  CTTPtr<CFTPLeg> ftp = NewTextLeg<CFTPLeg>("host");
  EXPECT_EQ(
      PlainText(
          LocationOf({ftp.Peek(), NewTextLeg<CFileOrFolderNameLegNoCase>("Docs").Peek()}).Peek()),
      "ftp://host/Docs");
  EXPECT_EQ(PlainText(LocationOf({MakeNewObject<CCorvanelStorageLeg>().Peek(),
                                  NewTextLeg<CFileOrFolderNameLegNoCase>("Docs").Peek()})
                          .Peek()),
            "cv://Docs");
  EXPECT_EQ(TextWithoutPrefix(ftp.Peek()), "host");
  EXPECT_EQ(TextWithoutPrefix(MakeNewObject<CAmazonS3Leg>().Peek()), kS3);
  EXPECT_EQ(TextWithoutPrefix(MakeNewObject<CSkyDriveLeg>().Peek()), "https://" + kOneDrive);
  EXPECT_EQ(TextWithoutPrefix(MakeNewObject<CDropboxLeg>().Peek()), kDropbox);

  // The UNC class is a location like any other.
  CTTPtr<CUNCPath> unc = MakeNewObject<CUNCPath>();
  unc->GetLegList();
  unc->AddPathLeg(ftp.Peek());
  // Compared with a location made of the same leg rather than with a fixed text, so the two
  // classes have to agree whatever the form is.
  EXPECT_EQ(PlainText(unc.Peek()), PlainText(LocationOf({ftp.Peek()}).Peek()));
}

// Keeps two questions apart: IsSameLeg compares legs for equality, while GetLegID gives an
// identity that may be coarser. Two legs can share an ID and still not be equal, so neither can
// stand in for the other.
TEST_F(RemoteLegsTest, EqualityAndIdentity) {
  CTTPtr<CFTPLeg> a = NewTextLeg<CFTPLeg>("Host");
  CTTPtr<CFTPLeg> b = NewTextLeg<CFTPLeg>("host");
  // "Host" and "host" differ for FTP equality but share one ID, so the ID ignores letter case
  // while the comparison does not.
  EXPECT_FALSE(a->IsSameLeg(b.Peek()));
  EXPECT_EQ(a->GetLegID(), b->GetLegID());
  EXPECT_NE(a->GetLegID(), NewTextLeg<CFTPLeg>("other")->GetLegID());
  // The WebDAV leg's identity is its kind alone, its equality its text.
  EXPECT_EQ(NewTextLeg<CWebDAVLeg>("x")->GetLegID(), NewTextLeg<CWebDAVLeg>("y")->GetLegID());
  EXPECT_FALSE(NewTextLeg<CWebDAVLeg>("x")->IsSameLeg(NewTextLeg<CWebDAVLeg>("y").Peek()));
  CTTPtr<CAmazonS3Leg> s3 = MakeNewObject<CAmazonS3Leg>();
  CTTPtr<CAmazonS3Leg> other = MakeNewObject<CAmazonS3Leg>();
  other->LSet(BucketName, StringOf("other"));
  // The bucket counts in neither question: S3 legs for different buckets are equal and have the
  // same ID. The ID still tells S3 from Dropbox below.
  EXPECT_TRUE(s3->IsSameLeg(other.Peek()));
  EXPECT_EQ(s3->GetLegID(), other->GetLegID());
  EXPECT_NE(s3->GetLegID(), MakeNewObject<CDropboxLeg>()->GetLegID());
}

// Checks the complete table of short names per leg class. Order is part of the expectation, so a
// new name has to be added at the same place here as in the leg's table.
TEST_F(RemoteLegsTest, ShortAttributeNamesInTableOrder) {
  struct Case {
    const char* leg;
    std::vector<std::string> names;
  };
  // The three names that stand first for all classes below except the archive.
  const std::vector<std::string> esl = {"esl_mode", "esl_password", "esl_method"};
  // Works on a copy of esl, which is captured by reference and must stay unchanged for the next
  // row. with({"onedrive_oauth"}) gives four names, the three shared ones and then the new one.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = esl;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // The mobile device adds no names of its own. The archive has none of the shared three, which
  // fits its answer in the next test that it supports no security layer.
  const Case cases[] = {
      {"C_CFTPLeg", with({"login", "password", "port", "ftp_passive_mode", "ftp_utf8_mode"})},
      {"C_CSFTPLeg", with({"login", "password", "port", "sftp_pk"})},
      {"C_CWebDAVLeg", with({"login", "password", "security_mode", "port"})},
      {"C_CIKeepInCloudLeg", with({"login", "password", "security_mode", "port"})},
      {"C_CTolbraneLeg", with({"login", "password", "ac_email"})},
      {"C_CCorvanelStorageLeg", with({"login", "password", "cv_dispatcher", "cv_host", "port",
                                      "cv_dispatcher_id", "cv_dispatcher_phrase", "cv_ssl"})},
      {"C_CAmazonS3Leg", with({"s3_bucket", "s3_location", "s3_access_key", "s3_secret_key",
                               "security_mode", "s3_acl", "s3_storage", "s3_sse"})},
      {"C_CGoogleDocsLeg", with({"gdrive_oauth", "gdrive_format_doc", "gdrive_format_sheet",
                                 "gdrive_format_present", "gdrive_convert_mode"})},
      {"C_CWindowsAzureLeg",
       with({"azure_account", "azure_shared_key", "azure_container", "security_mode"})},
      {"C_CSkyDriveLeg", with({"onedrive_oauth"})},
      {"C_CDropboxLeg", with({"dropbox_oauth"})},
      {"C_CAmazonCloudDriveLeg", with({"acd_oauth"})},
      {"C_CGoogleCloudStorageLeg",
       with({"gcs_oauth", "gcs_bucket", "gcs_project", "security_mode"})},
      {"C_CBoxStorageLeg", with({"box_oauth"})},
      {"C_CActiveSyncLeg", esl},
      {"C_CLocalArchiveLeg",
       {"password", "arc_encrypt_method", "arc_compress_level", "arc_compress_method"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leg);
    CPathBasePtr leg(CreateObjectByClassKey(CID(c.leg)));
    std::vector<std::string> names;
    for (const LegAttributeNames::Entry& entry : leg->GetAttributeNameTable().AllEntries()) {
      names.push_back(entry.name);
      // Every name sets a member of the leg.
      const DaValue member = leg->GetMember(entry.member);
      // String members count as objects here, so the check accepts numbers and strings and fails
      // for a name whose member gives neither.
      EXPECT_TRUE(member.IsInteger() || member.IsObject()) << entry.name;
    }
    EXPECT_EQ(names, c.names);
  }
  // Letter case counts.
  EXPECT_EQ(MakeNewObject<CFTPLeg>()->GetAttributeNameTable().MemberOf("Port"), NullCID);
}

// The archive leg has no place of its own; its text, separator and text without prefix come from
// m_RealPath. The test asks once before that path is set and again afterwards.
TEST_F(RemoteLegsTest, TheArchiveAnswersForTheFileItLiesIn) {
  CTTPtr<CLocalArchiveLeg> archive = MakeNewObject<CLocalArchiveLeg>();
  archive->LSet(ArchivePassword, StringOf("secret"));
  // The archive's own password is a different thing from the security layer, so setting it must
  // not switch the layer on.
  EXPECT_FALSE(archive->IsSecurityLayerOn());
  EXPECT_FALSE(archive->SupportsSecurityLayer());
  // Without m_RealPath there is no file to name.
  EXPECT_EQ(PlainText(archive.Peek()), "<none>");
  // Makes /media/STICK a known removable drive before a path on it is built.
  drives.Add("/media/STICK", {1, 2, "STICK", DriveKind::Removable, DriveOrigin::StartUp});
  archive->m_RealPath = LocationOf({NewTextLeg<CRemovableDriveLetterLeg>("/media/STICK").Peek(),
                                    NewTextLeg<CFileOrFolderNameLegNoCase>("a.zip").Peek()});
  EXPECT_EQ(PlainText(archive.Peek()), "/media/STICK/a.zip");
  EXPECT_EQ(TextWithoutPrefix(archive.Peek()), "/media/STICK/a.zip");
  // GetSeparator returns a C string, so the characters are compared and not the pointers.
  EXPECT_STREQ(archive->GetSeparator(), "/");
  EXPECT_TRUE(archive->IsAttributesDefine());
  EXPECT_TRUE(archive->IsVirtualLeg());
}

}  // namespace
}  // namespace qv::test
