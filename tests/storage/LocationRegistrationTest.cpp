// The location classes as the framework knows them: keys, creators, members
// with their kinds, flags, defaults and order, and what is stored of them.
#include <gtest/gtest.h>

#include "framework/core/MemberDescriptor.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/SerializableClasses.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/StartUpDriveLeg.h"
#include "storage/locations/VariableLegs.h"
#include "tests/storage/LocationTestSupport.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

// Checks what the location classes register with the framework against expectations written out
// here by hand. A class's member table is flattened into a list of key and flags pairs and
// compared, order included, with a list built from names. One constant set of rows describes the
// concrete classes and drives the tests that loop over all of them. The other tests create legs by
// key or by type and look at defaults, at members turned into text and back, at maps of members
// picked by flags, and at attribute names. Each test makes the objects it changes.
struct Member {
  CID key;
  uint32_t flags;
  bool operator==(const Member&) const = default;
};
using Members = std::vector<Member>;

// The three values differ by single bits: kSecret is kChar plus 0x8, and kUnstored is kChar plus
// 0x2. Both keep the bits of 0x80000001 whole, so a filter on those bits picks secret and unstored
// members too. The rows compare the full value, so a bit gained or lost in a class's table fails
// its row.
constexpr uint32_t kChar = 0x80000001, kSecret = 0x80000009, kUnstored = 0x80000003;

// The left list comes in by value, so adding to a shared constant such as kGroup extends a copy
// and leaves the constant alone. Order counts in the comparisons: kGroup + kLogin means the five
// group members first and then the two login members.
Members operator+(Members a, const Members& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Keeps the written order and makes each key from its name at run time. A misspelt name therefore
// shows up as a failed comparison and not as a compile error.
Members Named(std::initializer_list<std::pair<const char*, uint32_t>> members) {
  Members list;
  for (const auto& [name, flags] : members) list.push_back({CID(name), flags});
  return list;
}

// The rows copy this list when they are first asked for, which happens inside a running test and
// so after this object has been initialised.
const Members kGroup = Named({{"SecurityLayerState", kChar},
                              {"SecurityLayerPassword", kSecret},
                              {"SecurityLayerEncryptMethod", kChar},
                              {"SecurityLayerCompressLevel", kChar},
                              {"SecurityLayerCompressMethod", kChar}});
const Members kLogin = Named({{"LoginName", kChar}, {"Password", kSecret}});
// CDropboxLeg does not use this pair, because its RefreshToken has the unstored flags and not the
// secret ones; its row spells both members out.
const Members kTokens = Named({{"AccessToken", kSecret}, {"RefreshToken", kSecret}});

// Reads the table's two parallel arrays by index, key i belonging to descriptor i, and stays
// within this one table. An empty result means that the class adds no members, not that its
// objects have none.
Members OwnMembers(const CMemberTable& table) {
  Members members;
  for (size_t i = 0; i < table.m_Keys.size(); ++i)
    members.push_back({table.m_Keys[i], table.m_Descriptors[i]->Flags()});
  return members;
}
// Collects the members of the table and of its bases, the class's own first. The callback returns
// true for every member so that the walk goes on to the end.
Members AllMembers(const CMemberTable* table) {
  Members members;
  ForEachMemberDescriptor(table, [&](const CID& key, const CMemberDescriptor& member) {
    members.push_back({key, member.Flags()});
    return true;
  });
  return members;
}

// The table is held by reference, which lets a test compare addresses and so show that an object
// answers with its class's own table and not with a base's. The last field lists what the class
// itself adds, in table order.
struct ClassRow {
  const char* key;
  int32_t legKind;
  const CMemberTable& table;
  Members own;
};

const std::vector<ClassRow>& ConcreteClasses() {
  // Built on the first call and then shared. An empty list marks a class that adds nothing to its
  // base: CFixedDriveLetter has no members of its own but twelve in all. The leg kind does not
  // identify a class, since seven rows share 3 and two share 38. Shared runs can sit anywhere:
  // CGoogleCloudStorageLeg has its tokens before SecurityMode, and CCorvanelStorageLeg ends with
  // the login pair. A new concrete class needs a row to be covered by the loops below.
  static const std::vector<ClassRow> rows = {
      {"C_CCombinedPath", 38, CCombinedPath::StaticMemberTable(), Named({{"m_lLegs", 0}})},
      {"C_CUNCPath", 38, CUNCPath::StaticMemberTable(), {}},
      {"C_CPathEmpty", 1, CPathEmpty::StaticMemberTable(), {}},
      {"C_CPathUnparsedPath", 37, CPathUnparsedPath::StaticMemberTable(), {}},
      {"C_CStartUpDriveLegNoCase", 2, CStartUpDriveLegNoCase::StaticMemberTable(), kGroup},
      {"C_CWindowsBasedDriveLeg", 3, CWindowsBasedDriveLeg::StaticMemberTable(), kGroup + kLogin},
      {"C_CDriveLetterLegNoCase", 3, CDriveLetterLegNoCase::StaticMemberTable(), {}},
      {"C_CFixedDriveLetter", 3, CFixedDriveLetter::StaticMemberTable(), {}},
      {"C_CRemovableDriveLetterLeg", 3, CRemovableDriveLetterLeg::StaticMemberTable(), {}},
      {"C_CSpecificDriveLegNoCase", 3, CSpecificDriveLegNoCase::StaticMemberTable(), {}},
      {"C_CMappedDriveLetterLeg", 3, CMappedDriveLetterLeg::StaticMemberTable(), {}},
      {"C_CServerNameLegNoCase", 3, CServerNameLegNoCase::StaticMemberTable(), {}},
      {"C_CActiveSyncLeg", 9, CActiveSyncLeg::StaticMemberTable(), kGroup},
      {"C_CLocalArchiveLeg", 10, CLocalArchiveLeg::StaticMemberTable(),
       Named({{"ArchivePassword", kSecret},
              {"EncryptMethod", kChar},
              {"CompressLevel", kChar},
              {"CompressMethod", kChar}})},
      {"C_CSharepointLegNoCase", 23, CSharepointLegNoCase::StaticMemberTable(), {}},
      {"C_CFileOrFolderNameLegNoCase", 24, CFileOrFolderNameLegNoCase::StaticMemberTable(), {}},
      {"C_CSystemVariableLegNoCase", 25, CSystemVariableLegNoCase::StaticMemberTable(), kGroup},
      {"C_CShellVariableLegNoCase", 26, CShellVariableLegNoCase::StaticMemberTable(), kGroup},
      {"C_CCurrentDateLegNoCase", 27, CCurrentDateLegNoCase::StaticMemberTable(), {}},
      {"C_CCurrentTimeLegNoCase", 28, CCurrentTimeLegNoCase::StaticMemberTable(), {}},
      {"C_CCurrentDateTimeLegNoCase", 29, CCurrentDateTimeLegNoCase::StaticMemberTable(), {}},
      {"C_CCurrentDayLegNoCase", 30, CCurrentDayLegNoCase::StaticMemberTable(), {}},
      {"C_CCurrentMonthLegNoCase", 31, CCurrentMonthLegNoCase::StaticMemberTable(), {}},
      {"C_CCurrentYearLegNoCase", 32, CCurrentYearLegNoCase::StaticMemberTable(), {}},
      {"C_CFTPLeg", 4, CFTPLeg::StaticMemberTable(),
       kGroup + kLogin +
           Named({{"PortNumber", kChar}, {"PassiveMode", kChar}, {"UTF8Mode", kChar}})},
      {"C_CSFTPLeg", 5, CSFTPLeg::StaticMemberTable(),
       kGroup + kLogin +
           Named({{"PortNumber", kChar}, {"PublicKeyPath", kChar}, {"PrivateKeyPath", kChar}})},
      {"C_CAmazonS3Leg", 6, CAmazonS3Leg::StaticMemberTable(),
       kGroup + Named({{"BucketName", kChar},
                       {"RegionLocation", kChar},
                       {"AccessKeyID", kSecret},
                       {"SecretAccessKeyID", kSecret},
                       {"SecurityMode", kChar},
                       {"InheritACLsState", kChar},
                       {"StorageType", kChar},
                       {"ServerSideEncryption", kChar}})},
      {"C_CTolbraneLeg", 7, CTolbraneLeg::StaticMemberTable(),
       kGroup + kLogin + Named({{"EmailAddress", kUnstored}})},
      {"C_CWebDAVLeg", 8, CWebDAVLeg::StaticMemberTable(),
       kGroup + kLogin + Named({{"SecurityMode", kChar}, {"PortNumber", kChar}})},
      {"C_CGoogleDocsLeg", 11, CGoogleDocsLeg::StaticMemberTable(),
       kGroup + kTokens +
           Named({{"ConvertToGDocsFormat", kChar},
                  {"DocConvertFormat", kChar},
                  {"SpreadSheetConvertFormat", kChar},
                  {"PresentationConvertFormat", kChar}})},
      {"C_CWindowsAzureLeg", 12, CWindowsAzureLeg::StaticMemberTable(),
       kGroup + Named({{"Account", kChar},
                       {"SharedKey", kSecret},
                       {"Container", kChar},
                       {"SecurityMode", kChar}})},
      {"C_CSkyDriveLeg", 13, CSkyDriveLeg::StaticMemberTable(), kGroup + kTokens},
      {"C_CIKeepInCloudLeg", 14, CIKeepInCloudLeg::StaticMemberTable(), {}},
      {"C_CDropboxLeg", 15, CDropboxLeg::StaticMemberTable(),
       kGroup + Named({{"AccessToken", kSecret}, {"RefreshToken", kUnstored}})},
      {"C_CAmazonCloudDriveLeg", 16, CAmazonCloudDriveLeg::StaticMemberTable(), kGroup + kTokens},
      {"C_CGoogleCloudStorageLeg", 17, CGoogleCloudStorageLeg::StaticMemberTable(),
       kGroup + Named({{"BucketName", kChar}, {"ProjectID", kChar}}) + kTokens +
           Named({{"SecurityMode", kChar}})},
      {"C_CBoxStorageLeg", 18, CBoxStorageLeg::StaticMemberTable(), kGroup + kTokens},
      {"C_CCorvanelStorageLeg", 19, CCorvanelStorageLeg::StaticMemberTable(),
       kGroup +
           Named({{"LocationMethod", kChar},
                  {"HostName", kChar},
                  {"PortNumber", kChar},
                  {"MSName", kChar},
                  {"MSPassword", kSecret},
                  {"SecurityMode", kChar}}) +
           kLogin},
  };
  return rows;
}

// Goes from the key to an object and back: the object made for a key must report that same key,
// the expected kind and the table of its class. A key bound to the creator of another class would
// fail here.
TEST(LocationRegistration, EveryConcreteKeyCreatesItsClassWithItsKindAndMembers) {
  ScopedErrorContext context;
  for (const ClassRow& row : ConcreteClasses()) {
    SCOPED_TRACE(row.key);
    const CPathBasePtr leg(CreateObjectByClassKey(CID(row.key)));
    // A missing creator ends the whole test at this row, because the lines below use the pointer;
    // later rows are then not checked.
    ASSERT_TRUE(leg.Peek());
    EXPECT_EQ(leg.Peek()->GetClassKey(), CID(row.key));
    EXPECT_EQ(leg.Peek()->GetLegKind(), row.legKind);
    // Compares addresses. A class that forgot to answer with its own table would return its
    // base's, which could have the same members when the class adds none.
    EXPECT_EQ(leg.Peek()->GetMemberTable(), &row.table);
    EXPECT_EQ(OwnMembers(row.table), row.own);
    // Stored documents from outside (imported jobs) may hold every location class.
    EXPECT_TRUE(IsSerializableClass(CID(row.key)));
  }
  // Checked after the loop, so an error reported while any of the objects was created fails the
  // test even if the object itself came out right.
  EXPECT_FALSE(context.HasError());
}

// Abstract classes still take part in the registration, because their tables carry the members
// that the concrete legs inherit, but asking for an object by their key must give an empty
// pointer.
TEST(LocationRegistration, AbstractClassesOwnAKeyAndTablesButNoCreator) {
  const std::vector<std::pair<const char*, Members>> abstract = {
      {"C_CPathBase", {}},
      {"C_CVirtualPath", Named({{"m_RealPath", 0}})},
      {"C_CStringPathLeg", Named({{"m_sAsStringPtr", 0}})},
      {"C_CStringPathLegNoCase", {}},
      {"C_CCharacteristicsDriveLegNoCase", Named({{"m_nPathDefinedState", kChar},
                                                  {"m_nVolumeSerialNumber", kChar},
                                                  {"m_nVolumeSize", kChar},
                                                  {"m_spVolumeLabel", kChar}})},
      {"C_CCurrentDateTimeBaseLegLeg", {}}};
  // Runs parallel to the list above: entry i here is the table of class i there. Both lists must
  // grow together and in the same order.
  const std::vector<const CMemberTable*> tables = {
      &CPathBase::StaticMemberTable(),
      &CVirtualPath::StaticMemberTable(),
      &CStringPathLeg::StaticMemberTable(),
      &CStringPathLegNoCase::StaticMemberTable(),
      &CCharacteristicsDriveLegNoCase::StaticMemberTable(),
      &CCurrentDateTimeBaseLegLeg::StaticMemberTable()};
  for (size_t i = 0; i < abstract.size(); ++i) {
    SCOPED_TRACE(abstract[i].first);
    EXPECT_FALSE(CreateObjectByClassKey(CID(abstract[i].first)));
    EXPECT_EQ(OwnMembers(*tables[i]), abstract[i].second);
  }
  EXPECT_EQ(CCharacteristicsDriveLegNoCase::ClassKey(), CID("C_CCharacteristicsDriveLegNoCase"));
}

// A key must be told apart by its whole text. The two class names here agree in their first 18
// characters, and one is concrete while the other is abstract, so keys compared by a prefix would
// let the abstract name find the creator of the concrete class.
TEST(LocationRegistration, KeysSharingFifteenCharactersStayApart) {
  EXPECT_NE(CID("C_CCurrentDateTimeLegNoCase"), CID("C_CCurrentDateTimeBaseLegLeg"));
  const CPathBasePtr dateTime(CreateObjectByClassKey(CID("C_CCurrentDateTimeLegNoCase")));
  ASSERT_TRUE(dateTime.Peek());
  EXPECT_EQ(dateTime.Peek()->GetLegKind(), 29);
  EXPECT_FALSE(CreateObjectByClassKey(CID("C_CCurrentDateTimeBaseLegLeg")));

  CTTPtr<CFTPLeg> ftp = MakeNewObject<CFTPLeg>();
  // The same question for member keys: these two names agree in their first 21 characters. Setting
  // the level to 7 must leave the method at 0, and setting the method to 3 must leave the level at
  // 7.
  ftp->LSet(SecurityLayerCompressLevel, 7);
  EXPECT_EQ(ftp->GetMember(SecurityLayerCompressLevel).GetInt(), 7);
  EXPECT_EQ(ftp->GetMember(SecurityLayerCompressMethod).GetInt(), 0);
  ftp->LSet(SecurityLayerCompressMethod, 3);
  EXPECT_EQ(ftp->GetMember(SecurityLayerCompressLevel).GetInt(), 7);
}

// Covers the walk from a class's table through its bases. CUNCPath adds nothing and shows the leg
// list of its base, and CIKeepInCloudLeg ends up with exactly the members of CWebDAVLeg.
TEST(LocationRegistration, MembersReachTheirBasesTables) {
  EXPECT_EQ(AllMembers(&CUNCPath::StaticMemberTable()), Named({{"m_lLegs", 0}}));
  EXPECT_EQ(AllMembers(&CIKeepInCloudLeg::StaticMemberTable()),
            AllMembers(&CWebDAVLeg::StaticMemberTable()));
  const Members archive = AllMembers(&CLocalArchiveLeg::StaticMemberTable());
  // Four members of its own plus the inherited real path, which comes last because bases follow
  // the class.
  ASSERT_EQ(archive.size(), 5u);
  EXPECT_EQ(archive.back(), (Member{CID("m_RealPath"), 0}));
  // A drive letter's members: its own none, then the drive's, then the text.
  const Members drive = AllMembers(&CFixedDriveLetter::StaticMemberTable());
  // Twelve is 5 group members and 2 login members from CWindowsBasedDriveLeg, then 4 drive
  // characteristics, then 1 text. Index 7 is therefore the first characteristic, right after the 5
  // + 2.
  ASSERT_EQ(drive.size(), 12u);
  EXPECT_EQ(drive.front().key, SecurityLayerState);
  EXPECT_EQ(drive[7].key, m_nPathDefinedState);
  EXPECT_EQ(drive.back().key, m_sAsStringPtr);
}

struct DefaultCase {
  const char* classKey;
  const char* member;
  int64_t value;
};

// Reads members of untouched legs. The port of CIKeepInCloudLeg and the path state of the two
// drive legs are inherited, so defaults declared in a base must reach the classes derived from it.
TEST(LocationRegistration, NewLegsHoldTheirDefaults) {
  const DefaultCase cases[] = {{"C_CFTPLeg", "PortNumber", 21},
                               {"C_CFTPLeg", "PassiveMode", 1},
                               {"C_CFTPLeg", "UTF8Mode", 0},
                               {"C_CSFTPLeg", "PortNumber", 22},
                               {"C_CWebDAVLeg", "PortNumber", 80},
                               {"C_CIKeepInCloudLeg", "PortNumber", 80},
                               {"C_CAmazonS3Leg", "InheritACLsState", 1},
                               {"C_CFixedDriveLetter", "m_nPathDefinedState", 1},
                               {"C_CServerNameLegNoCase", "m_nPathDefinedState", 1},
                               {"C_CCorvanelStorageLeg", "LocationMethod", 0},
                               {"C_CCorvanelStorageLeg", "PortNumber", 0},
                               {"C_CCorvanelStorageLeg", "SecurityMode", 0}};
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.classKey) + " " + c.member);
    const CSPtr leg = CreateObjectByClassKey(CID(c.classKey));
    ASSERT_TRUE(leg);
    const DaValue value = leg->GetMember(CID(c.member));
    // The kind is checked apart from the number, so that a row expecting 0 is met by a real
    // integer 0 and not by a value of some other kind.
    EXPECT_TRUE(value.IsInteger());
    EXPECT_EQ(value.GetInt(), c.value);
  }
  EXPECT_EQ(TextOf(MakeNewObject<CAmazonS3Leg>()->GetMember(BucketName)), "default_bucket");
  EXPECT_EQ(TextOf(MakeNewObject<CGoogleCloudStorageLeg>()->GetMember(BucketName)),
            "default_bucket");
  // Members without a declared default answer the framework's empty value.
  CTTPtr<CCorvanelStorageLeg> corvanel = MakeNewObject<CCorvanelStorageLeg>();
  // The same member reads as integer 0 from a new leg in the cases above, so the value a leg holds
  // and the default its class declares are two separate answers. For the FTP port both give 21.
  EXPECT_FALSE(corvanel->GetMemberDefault(CID("PortNumber")).IsInteger());
  EXPECT_EQ(MakeNewObject<CFTPLeg>()->GetMemberDefault(CID("PortNumber")).GetInt(), 21);
}

// Goes through inherited members as well, because the walk starts at the object's table and
// follows the bases.
TEST(LocationRegistration, EveryStringMemberOfANewLegHoldsAStringObject) {
  for (const ClassRow& row : ConcreteClasses()) {
    const CSPtr leg = CreateObjectByClassKey(CID(row.key));
    ForEachMemberDescriptor(
        PathOf(DaValue(leg))->GetMemberTable(),
        [&](const CID& key, const CMemberDescriptor& member) {
          // Matches the whole flags value, which leaves out the members registered with flags 0,
          // such as the leg list and the real path.
          if (member.Flags() == kChar || member.Flags() == kSecret || member.Flags() == kUnstored) {
            const DaValue value = leg->GetMember(key);
            // The flags do not tell numbers from texts, so either an integer or an object passes;
            // what fails is a member that holds neither.
            EXPECT_TRUE(value.IsInteger() || value.IsObject()) << row.key << " " << key.ToString();
          }
          return true;
        });
  }
}

// Numbers become text as unsigned 32-bit values: -1 is written as 2^32 - 1, which is 4294967295.
// Reading the text "-1" gives that same positive number and not -1.
TEST(LocationRegistration, IntegerTextsAreUnsigned) {
  CTTPtr<CFTPLeg> ftp = MakeNewObject<CFTPLeg>();
  ftp->LSet(CID("PortNumber"), -1);
  std::string text;
  ASSERT_TRUE(ftp->MemberToText(CID("PortNumber"), text));
  EXPECT_EQ(text, "4294967295");
  ASSERT_TRUE(ftp->ReadSmartMemberFromString(CID("UTF8Mode"), "-1"));
  EXPECT_EQ(ftp->GetMember(CID("UTF8Mode")).GetInt(), 4294967295);
}

// Takes each secret from memory to text and into a second leg. The text must not contain the value
// and must start with the "{p1}" marker.
TEST(LocationRegistration, SecretTextsAreNeverPlainAndReadBack) {
  const ScratchHome home;
  struct Secret {
    CSPtr leg;
    CID member;
  };
  // The last entry sets a password that CFixedDriveLetter inherits, so the conversion must also
  // work for members found in a base's table.
  const Secret secrets[] = {{MakeNewObject<CFTPLeg>(), Password},
                            {MakeNewObject<CGoogleDocsLeg>(), CID("AccessToken")},
                            {MakeNewObject<CWindowsAzureLeg>(), CID("SharedKey")},
                            {MakeNewObject<CFixedDriveLetter>(), SecurityLayerPassword}};
  for (const Secret& secret : secrets) {
    SCOPED_TRACE(secret.member.ToString());
    secret.leg->LSet(secret.member, StringOf("correct horse"));
    std::string text;
    ASSERT_TRUE(secret.leg->MemberToText(secret.member, text));
    EXPECT_EQ(text.find("correct horse"), std::string::npos);
    EXPECT_TRUE(text.starts_with("{p1}"));
    // A fresh leg of the same class has not seen the secret, so the value it returns can come only
    // from the text.
    const CSPtr other = CreateObjectByClassKey(secret.leg->GetClassKey());
    ASSERT_TRUE(other->ReadSmartMemberFromString(secret.member, text));
    EXPECT_EQ(TextOf(other->GetMember(secret.member)), "correct horse");
  }
}

// The unstored flags have two effects that must hold together: the member is missing from the map
// made for storing but present in the map of characteristics.
TEST(LocationRegistration, NeverStoredMembersStayCharacteristics) {
  const ScratchHome home;
  CTTPtr<CDropboxLeg> dropbox = MakeNewObject<CDropboxLeg>();
  CTTPtr<CTolbraneLeg> tolbrane = MakeNewObject<CTolbraneLeg>();
  dropbox->LSet(CID("RefreshToken"), StringOf("refresh"));
  tolbrane->LSet(CID("EmailAddress"), StringOf("me@example.org"));
  // These are plain pointers; the two smart pointers above own the legs and keep them alive
  // through the loop.
  const std::pair<CStdFunc*, CID> cases[] = {{dropbox.Peek(), CID("RefreshToken")},
                                             {tolbrane.Peek(), CID("EmailAddress")}};
  for (const auto& [leg, member] : cases) {
    CSPtr stored, characteristics;
    leg->LToMapOfMembersEx(stored, MEMBER_NOT_STORED, 0);
    // An unstored member passes this filter because 0x80000003 & 0x80000001 is 0x80000001; its
    // extra bit lies outside the mask.
    leg->LToMapOfMembersEx(characteristics, 0x80000001, 0x80000001);
    ASSERT_TRUE(stored && characteristics);
    EXPECT_FALSE(stored->GetMember(member).IsObject()) << member.ToString();
    EXPECT_TRUE(characteristics->GetMember(member).IsObject()) << member.ToString();
  }
}

// Pairs each attribute name with the member it sets. The lists are compared in order, so the
// sequence of names within a table is part of what is checked.
TEST(LocationRegistration, AttributeNameTables) {
  using Names = std::vector<std::pair<std::string, CID>>;
  const auto names = [](CPathBase* leg) {
    Names all;
    for (const auto& entry : leg->GetAttributeNameTable().AllEntries())
      all.emplace_back(entry.name, entry.member);
    return all;
  };
  // Three of the five group members have a name here; the compress level and the compress method
  // have none.
  const Names esl = {{"esl_mode", SecurityLayerState},
                     {"esl_password", SecurityLayerPassword},
                     {"esl_method", SecurityLayerEncryptMethod}};
  // The key behind this name is not among the members listed in the rows above.
  const Names bind = Names{{"bind_drive", m_nBindDeviceState}};
  const Names login = {{"login", LoginName}, {"password", Password}};
  const auto joined = [](Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  EXPECT_TRUE(names(MakeNewObject<CCombinedPath>().Peek()).empty());
  EXPECT_TRUE(names(MakeNewObject<CFileOrFolderNameLegNoCase>().Peek()).empty());
  EXPECT_EQ(names(MakeNewObject<CStartUpDriveLegNoCase>().Peek()), esl);
  EXPECT_EQ(names(MakeNewObject<CWindowsBasedDriveLeg>().Peek()), esl);
  EXPECT_EQ(names(MakeNewObject<CSystemVariableLegNoCase>().Peek()), esl);
  EXPECT_EQ(names(MakeNewObject<CShellVariableLegNoCase>().Peek()), esl);
  // Compares addresses: the derived class must answer with the very same table object, not with an
  // equal copy.
  EXPECT_EQ(&MakeNewObject<CDriveLetterLegNoCase>()->GetAttributeNameTable(),
            &MakeNewObject<CWindowsBasedDriveLeg>()->GetAttributeNameTable());
  // These three drive legs put the bind name in front of the group's names. The mapped drive and
  // the server name have the login names there instead.
  for (const CID& bindable : {CFixedDriveLetter::ClassKey(), CRemovableDriveLetterLeg::ClassKey(),
                              CSpecificDriveLegNoCase::ClassKey()}) {
    const CPathBasePtr leg(CreateObjectByClassKey(bindable));
    EXPECT_EQ(names(leg.Peek()), joined(bind, esl)) << bindable.ToString();
  }
  EXPECT_EQ(names(MakeNewObject<CMappedDriveLetterLeg>().Peek()), joined(login, esl));
  EXPECT_EQ(names(MakeNewObject<CServerNameLegNoCase>().Peek()), joined(login, esl));
  EXPECT_EQ(MakeNewObject<CMappedDriveLetterLeg>()->GetAttributeNameTable().MemberOf("password"),
            Password);
  // A name that the table does not hold gives a null key, which is how a caller can tell that this
  // leg does not take the attribute.
  EXPECT_TRUE(MakeNewObject<CMappedDriveLetterLeg>()
                  ->GetAttributeNameTable()
                  .MemberOf("bind_drive")
                  .IsNull());
}

}  // namespace
}  // namespace qv::test
