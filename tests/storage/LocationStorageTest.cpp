// Locations saved by the settings writer and read back: every leg class with
// its members, never a plain secret, never a member that is not stored.
#include <gtest/gtest.h>

#include "framework/core/MemberDescriptor.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/SettingsFile.h"
#include "settings/documents/XMLFiles.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/StartUpDriveLeg.h"
#include "storage/locations/VariableLegs.h"
#include "tests/storage/LocationTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

// Saves whole locations to an XML file, loads them again and compares what came back. A leg of
// each listed class gets distinct, recognisable member values, so the written file can be searched
// for texts that must not be in it, and both locations are turned into one descriptive string for
// comparison. The other tests follow a bound drive to a new mount point and an S3 leg that takes a
// stored folder leg as its bucket. The fixture supplies the file name, the device records and the
// error context.
const char* const kLegClasses[] = {"C_CUNCPath",
                                   "C_CPathEmpty",
                                   "C_CPathUnparsedPath",
                                   "C_CStartUpDriveLegNoCase",
                                   "C_CWindowsBasedDriveLeg",
                                   "C_CDriveLetterLegNoCase",
                                   "C_CFixedDriveLetter",
                                   "C_CRemovableDriveLetterLeg",
                                   "C_CSpecificDriveLegNoCase",
                                   "C_CMappedDriveLetterLeg",
                                   "C_CServerNameLegNoCase",
                                   "C_CActiveSyncLeg",
                                   "C_CLocalArchiveLeg",
                                   "C_CSharepointLegNoCase",
                                   "C_CFileOrFolderNameLegNoCase",
                                   "C_CSystemVariableLegNoCase",
                                   "C_CShellVariableLegNoCase",
                                   "C_CCurrentDateLegNoCase",
                                   "C_CCurrentTimeLegNoCase",
                                   "C_CCurrentDateTimeLegNoCase",
                                   "C_CCurrentDayLegNoCase",
                                   "C_CCurrentMonthLegNoCase",
                                   "C_CCurrentYearLegNoCase",
                                   "C_CFTPLeg",
                                   "C_CSFTPLeg",
                                   "C_CAmazonS3Leg",
                                   "C_CTolbraneLeg",
                                   "C_CWebDAVLeg",
                                   "C_CGoogleDocsLeg",
                                   "C_CWindowsAzureLeg",
                                   "C_CSkyDriveLeg",
                                   "C_CIKeepInCloudLeg",
                                   "C_CDropboxLeg",
                                   "C_CAmazonCloudDriveLeg",
                                   "C_CGoogleCloudStorageLeg",
                                   "C_CBoxStorageLeg",
                                   "C_CCorvanelStorageLeg"};

// Gives every number and text member of the leg a value of its own; secret
// texts and texts that are never stored are named so the file can be searched
// for them.
void FillMembers(CPathBase* leg, int& counter) {
  // The counter also advances for members that get no value, and the caller passes the same one
  // for every leg, so no two members share a number. Integers start at 101 and thus differ from
  // defaults such as 0, 1, 21 or 80.
  ForEachMemberDescriptor(
      leg->GetMemberTable(), [&](const CID& key, const CMemberDescriptor& member) {
        const DaValue value = leg->GetMember(key);
        ++counter;
        if (value.IsInteger()) {
          leg->LSet(key, 100 + counter);
        } else if (dynamic_cast<CDaString*>(value.GetPtr())) {
          const char* kind = member.IsSecret()                           ? "plain-secret-"
                             : (member.Flags() & MEMBER_NOT_STORED) != 0 ? "unstored-"
                                                                         : "text-";
          leg->LSet(key, StringOf(kind + std::to_string(counter)));
        }
        return true;
      });
  // Done after the walk, so that the leg's text ends up as "leg-" and a number even if the walk
  // has just filled it as a text member.
  if (auto* text = dynamic_cast<CStringPathLeg*>(leg))
    text->SetText("leg-" + std::to_string(counter));
}

// The leg's class and stored members, texts in the clear, nested paths inside.
std::string Describe(CFunc* object) {
  // Calls itself for nested objects and ends at those that are not paths, which are given as their
  // text.
  auto* leg = dynamic_cast<CPathBase*>(object);
  if (!leg) return TextOf(DaValue::Strong(object));
  std::string text = leg->GetClassKey().ToString() + "{";
  ForEachMemberDescriptor(leg->GetMemberTable(),
                          [&](const CID& key, const CMemberDescriptor& member) {
                            // Unstored members do not survive the file, so including them would
                            // make a correct round trip look different. Returning true skips just
                            // this member and goes on with the next.
                            if (member.Flags() & MEMBER_NOT_STORED) return true;
                            const DaValue value = leg->GetMember(key);
                            text += key.ToString() + "=";
                            // The list must be tried before the general object case, because a
                            // list is an object too and would otherwise not be opened leg by leg.
                            // A member that holds nothing leaves its key with an empty value.
                            if (value.IsInteger())
                              text += std::to_string(value.GetInt());
                            else if (auto* list = dynamic_cast<CUnivList*>(value.GetPtr()))
                              for (const CPathBasePtr& item : LegsOf(list))
                                text += Describe(item.Peek()) + ",";
                            else if (value.IsObject())
                              text += Describe(value.GetPtr());
                            text += ";";
                            return true;
                          });
  // The device ID is not one of the members walked above, so it is added separately; without it a
  // drive that lost its device would still compare equal.
  if (auto* drive = dynamic_cast<CCharacteristicsDriveLegNoCase*>(leg))
    text += "device=" + drive->DeviceID().ToString();
  return text + "}";
}

// The file name is built from the scratch home, so that member must stay declared before it. Each
// test gets a fresh set of all four.
class LocationStorageTest : public ::testing::Test {
 protected:
  ScratchHome home;
  FakeDeviceRecords drives;
  ScopedErrorContext context;
  std::string file = home / "location.xml";
};

TEST_F(LocationStorageTest, ALocationWithALegOfEveryClassReadsBackAlike) {
  CTTPtr<CCombinedPath> location = LocationOf({});
  int counter = 0;
  for (const char* key : kLegClasses) {
    CPathBasePtr leg(CreateObjectByClassKey(CID(key)));
    ASSERT_TRUE(leg.Peek()) << key;
    FillMembers(leg.Peek(), counter);
    location->AddPathLeg(leg.Peek());
  }
  // Taken out of the location's own list, so that the path set below belongs to the leg that will
  // be saved. Index 12 is the archive's place in the class list.
  auto* archive =
      dynamic_cast<CLocalArchiveLeg*>(PathOf(DaValue(CSPtr(LegsOf(location->m_lLegs.Peek())[12]))));
  ASSERT_NE(archive, nullptr);
  archive->m_RealPath = LocationOf({NewTextLeg<CFixedDriveLetter>("/media/me/STICK").Peek(),
                                    NewTextLeg<CFileOrFolderNameLegNoCase>("zips").Peek()});
  // The UNC path added by the loop was given no legs. This second one holds a server leg, so a
  // list nested in a list is stored as well.
  CTTPtr<CUNCPath> unc(CreateObjectByClassKey(CUNCPath::ClassKey()));
  unc->GetLegList();
  unc->AddPathLeg(NewTextLeg<CServerNameLegNoCase>("nas").Peek());
  location->AddPathLeg(unc.Peek());

  ASSERT_TRUE(SaveObjectToXmlFile(location.Peek(), file));
  ASSERT_FALSE(context.HasError());
  // An exit code of 0 means that xmllint could parse the file, which checks the output with a
  // parser other than the program's own.
  EXPECT_EQ(RunProgram({"xmllint", "--noout", file}), 0);
  const std::string written = ReadFile(file);
  EXPECT_EQ(written.find("plain-secret-"), std::string::npos);
  EXPECT_EQ(written.find("unstored-"), std::string::npos);
  // Shows that filled texts do reach the file in readable form, so the two searches above do not
  // pass merely because nothing was written.
  EXPECT_NE(written.find("text-"), std::string::npos);

  // Imported jobs bring locations from outside; their classes may be read so.
  DaValue read;
  ASSERT_TRUE(LoadObjectTreeFromFile(file, read, DocumentSource::Outside));
  CPathBase* loaded = PathOf(read);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Describe(loaded), Describe(location.Peek()));
  EXPECT_FALSE(context.HasError());

  // Secrets came back in the clear in memory; never-stored members did not come back.
  const std::vector<CPathBasePtr> legs = LegsOf(loaded->GetLegList().Peek());
  // One leg for each of the 37 classes plus the UNC path added at the end, 38 in all.
  ASSERT_EQ(legs.size(), std::size(kLegClasses) + 1);
  EXPECT_TRUE(TextOf(legs[23].Peek()->GetMember(Password)).starts_with("plain-secret-"));
  // The class is checked first, because an empty text taken from the wrong leg would prove
  // nothing.
  EXPECT_EQ(legs[26].Peek()->GetClassKey(), CTolbraneLeg::ClassKey());
  EXPECT_EQ(TextOf(legs[26].Peek()->GetMember(CID("EmailAddress"))), "");
  EXPECT_EQ(legs[32].Peek()->GetClassKey(), CDropboxLeg::ClassKey());
  EXPECT_EQ(TextOf(legs[32].Peek()->GetMember(CID("RefreshToken"))), "");
}

// The device must be on record before SetCharacteristics is called, since the leg takes its
// binding from there. After loading, the binding and the device ID have to be the same as before
// saving.
TEST_F(LocationStorageTest, ABoundDriveReadsBackBound) {
  drives.Add("/media/me/STICK",
             {0xABCD, 4096, "STICK", DriveKind::Removable, DriveOrigin::StartUp});
  CTTPtr<CRemovableDriveLetterLeg> drive = NewTextLeg<CRemovableDriveLetterLeg>("/media/me/STICK");
  ASSERT_TRUE(drive->SetCharacteristics());
  CTTPtr<CCombinedPath> location = LocationOf({drive.Peek()});
  ASSERT_TRUE(SaveObjectToXmlFile(location.Peek(), file));
  const CSPtr loaded = LoadObjectFromXmlFile(file);
  auto* read = dynamic_cast<CRemovableDriveLetterLeg*>(GetDeviceLegOfPath(PathOf(DaValue(loaded))));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->IsBound());
  EXPECT_EQ(read->DeviceID(), drive->DeviceID());
  // The device is moved after the leg was loaded. The leg still holds the old path, but its text
  // must follow the device ID to the new mount point.
  drives.mountedAt[drive->DeviceID()] = "/run/media/STICK";
  EXPECT_EQ(PlainText(read), "/run/media/STICK");
}

// Without a folder leg the S3 leg comes back alone with its default bucket. With one,
// "photos-2020" becomes the bucket and its leg is gone. With two, nothing is merged: three legs
// return and the bucket keeps its default.
TEST_F(LocationStorageTest, AStoredS3LegWithAFolderLegLoadsAsOneS3Leg) {
  struct Case {
    size_t folders;
    size_t legsRead;
    const char* bucket;
  };
  for (const Case c :
       {Case{0, 1, "default_bucket"}, Case{1, 1, "photos-2020"}, Case{2, 3, "default_bucket"}}) {
    SCOPED_TRACE(c.folders);
    CTTPtr<CCombinedPath> location = LocationOf({MakeNewObject<CAmazonS3Leg>().Peek()});
    for (size_t i = 0; i < c.folders; ++i)
      location->AddPathLeg(
          NewTextLeg<CFileOrFolderNameLegNoCase>(i == 0 ? "photos-2020" : "x").Peek());
    ASSERT_TRUE(SaveObjectToXmlFile(location.Peek(), file));
    const CSPtr loaded = LoadObjectFromXmlFile(file);
    CPathBase* read = PathOf(DaValue(loaded));
    ASSERT_NE(read, nullptr);
    const std::vector<CPathBasePtr> legs = LegsOf(read->GetLegList().Peek());
    ASSERT_EQ(legs.size(), c.legsRead);
    EXPECT_EQ(TextOf(legs[0].Peek()->GetMember(BucketName)), c.bucket);
  }
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
