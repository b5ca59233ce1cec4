// The cloud storages' wizards over locations of their own legs: the order
// their pages show, the S3 regions, Google Drive's conversion formats, and the
// OAuth row that shows a link, keeps its token and takes the sign-in's tokens.
#include <gtest/gtest.h>

#include "framework/containers/UnivList.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "storage/locations/CombinedPath.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/WizardTestSupport.h"
#include "ui/wizards/PathWizards.h"

namespace qv {
namespace {

using test::Text;
using test::TextIn;
using test::TextsOf;
using CloudWizard = test::WizardDriver;

// Builds the expected page: the location row first, then the given rows, then the three security
// layer rows. CloudRows({"AccessToken"}) thus gives five keys.
std::vector<CID> CloudRows(std::initializer_list<const char*> names) {
  std::vector<CID> keys = {CID("property_URL")};
  for (const char* name : names) keys.emplace_back(name);
  for (const char* name : {"SecurityLayerState", "SecurityLayerPassword",
                           "SecurityLayerEncryptMethod"})
    keys.emplace_back(name);
  return keys;
}

TEST(CloudWizards, EachPageListsItsRowsBetweenTheLocationAndTheSecurityLayer) {
  const std::vector<std::tuple<const char*, const char*, std::vector<CID>>> cases = {
      {"C_CPathAmazonS3Wizard", "C_CAmazonS3Leg",
       CloudRows({"AccessKeyID", "SecretAccessKeyID", "BucketName", "RegionLocation", "SecurityMode",
             "ServerSideEncryption", "InheritACLsState", "StorageType"})},
      {"C_CPathWindowsAzureWizard", "C_CWindowsAzureLeg",
       CloudRows({"Account", "SharedKey", "Container", "SecurityMode"})},
      {"C_CPathSkyDriveWizard", "C_CSkyDriveLeg", CloudRows({"AccessToken"})},
      {"C_CPathDropboxWizard", "C_CDropboxLeg", CloudRows({"AccessToken"})},
      {"C_CPathBoxStorageWizard", "C_CBoxStorageLeg", CloudRows({"AccessToken"})},
      {"C_CPathGoogleDocsWizard", "C_CGoogleDocsLeg",
       CloudRows({"AccessToken", "DocConvertFormat", "SpreadSheetConvertFormat",
             "PresentationConvertFormat", "ConvertToGDocsFormat"})},
  };
  ScopedErrorContext context;
  // The lists are compared as vectors, so a row in the wrong place fails just as a missing or
  // extra one does.
  for (const auto& [wizard, leg, expected] : cases)
    EXPECT_EQ(CloudWizard(wizard, leg).Properties(), expected) << wizard;
  EXPECT_FALSE(context.HasError());
}

TEST(CloudWizards, RegionsByTheirExactNames) {
  ScopedErrorContext context;
  CloudWizard s3("C_CPathAmazonS3Wizard", "C_CAmazonS3Leg");
  // Store puts the number straight into the member, while Set goes through the wizard's own
  // handling of the row; the test needs both to see the number turned into a name and back.
  s3.Store("RegionLocation", DaValue(int64_t{0}));
  EXPECT_EQ(TextIn(s3.Get("RegionLocation")), "US Standard (Nothern Virginia)");
  s3.Set("RegionLocation", Text("EU (Paris)"));
  EXPECT_EQ(s3.Member("RegionLocation").GetInt(), 17);
  // Names match by exact case. "EU (London)" is number 16, so a match that ignored case would
  // change the 17 left by Paris; the unmatched text leaves the member alone and raises no error.
  s3.Set("RegionLocation", Text("eu (london)"));
  EXPECT_EQ(s3.Member("RegionLocation").GetInt(), 17);
  const std::vector<std::string> names = TextsOf(
      s3.Result("M_GetAvailableStates", "RegionLocation"));
  // Asserted rather than expected, because the next line reads names[16].
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names[16], "EU (London)");
  EXPECT_EQ(TextIn(s3.Call("M_DescriptionForAvailableState", "RegionLocation", Text("EU (London)"))
                       .LookupByKey(PR_Def)),
            GetLocText(CID("wizard_des_S3_London_Region")));
  // An unknown region gives no description object, and this too passes without an error.
  EXPECT_FALSE(s3.Call("M_DescriptionForAvailableState", "RegionLocation", Text("Mars"))
                   .LookupByKey(PR_Def)
                   .IsObject());
  // Checked before the loop, whose reads are meant to raise errors in contexts of their own.
  EXPECT_FALSE(context.HasError());

  // With 18 regions numbered 0 to 17, these are the nearest numbers outside the list on either
  // side. Each pass opens a fresh error context, so the count of one belongs to that read alone.
  for (const int64_t stored : {int64_t{18}, int64_t{-1}}) {
    ScopedErrorContext outOfRange;
    s3.Store("RegionLocation", DaValue(stored));
    EXPECT_TRUE(s3.Call("M_GetProperty", "RegionLocation").IsEmpty()) << stored;
    EXPECT_EQ(outOfRange.ErrorTexts().size(), 1u) << "the protocol's null result alone";
  }
}

TEST(CloudWizards, ConversionFormatsUseTheirOwnList) {
  ScopedErrorContext context;
  CloudWizard drive("C_CPathGoogleDocsWizard", "C_CGoogleDocsLeg");
  // The same stored 0 reads as a different name in each row, which shows that each row has its own
  // list.
  drive.Store("DocConvertFormat", DaValue(int64_t{0}));
  drive.Store("SpreadSheetConvertFormat", DaValue(int64_t{0}));
  drive.Store("PresentationConvertFormat", DaValue(int64_t{0}));
  EXPECT_EQ(TextIn(drive.Get("DocConvertFormat")), "MS Word");
  EXPECT_EQ(TextIn(drive.Get("SpreadSheetConvertFormat")), "MS Excel");
  EXPECT_EQ(TextIn(drive.Get("PresentationConvertFormat")), "MS PowerPoint");
  // One text, two numbers: "Open Office" is 1 among the spreadsheet formats and 4 among the
  // document formats.
  drive.Set("SpreadSheetConvertFormat", Text("Open Office"));
  drive.Set("DocConvertFormat", Text("Open Office"));
  EXPECT_EQ(drive.Member("SpreadSheetConvertFormat").GetInt(), 1);
  EXPECT_EQ(drive.Member("DocConvertFormat").GetInt(), 4);
  // A text the spreadsheet row does not take leaves the earlier 1 in place.
  drive.Set("SpreadSheetConvertFormat", Text("Rich text"));
  EXPECT_EQ(drive.Member("SpreadSheetConvertFormat").GetInt(), 1);
  EXPECT_EQ(TextsOf(drive.Call("M_GetAvailableStates", "PresentationConvertFormat")
                        .LookupByKey(PR_Def)),
            (std::vector<std::string>{"MS PowerPoint", "PDF"}));
  // A format has an empty description, and asking for it is no error.
  EXPECT_EQ(TextIn(drive.Call("M_DescriptionForAvailableState", "DocConvertFormat", Text("PDF"))
                       .LookupByKey(PR_Def)),
            "");
  EXPECT_FALSE(context.HasError());
}

TEST(CloudWizards, TheSignInRowShowsALinkAndTakesTokensOnlyFromTheSignIn) {
  const std::vector<std::pair<const char*, const char*>> wizards = {
      {"C_CPathSkyDriveWizard", "C_CSkyDriveLeg"},
      {"C_CPathDropboxWizard", "C_CDropboxLeg"},
      {"C_CPathBoxStorageWizard", "C_CBoxStorageLeg"},
      {"C_CPathGoogleDocsWizard", "C_CGoogleDocsLeg"}};
  for (const auto& [wizardKey, legKey] : wizards) {
    SCOPED_TRACE(wizardKey);
    ScopedErrorContext context;
    // Counts the M_Changed notices the owner gets. The probe holds a reference to this counter, so
    // the counter is declared first and outlives it.
    int told = 0;
    CTTPtr<CCallbackProbe> owner = MakeProbe([&](DaValueList& in, DaValueList&) {
      // The last argument's key is the name of the method being called.
      if (!in.IsEmpty() && in.Last().GetKey() == CID("M_Changed")) ++told;
    });
    CloudWizard wizard(wizardKey, legKey, CSPtr(owner.Peek()));
    wizard.Store("AccessToken", Text("old access"));
    // The row reads as some link that is neither empty nor the stored token; its exact text is
    // left open, as it can differ between services.
    const std::string link = TextIn(wizard.Get("AccessToken"));
    EXPECT_NE(link, "old access");
    EXPECT_FALSE(link.empty());
    // Text entered in the row is dropped, so the page cannot replace a token by hand.
    wizard.Set("AccessToken", Text("typed"));
    EXPECT_EQ(TextIn(wizard.Member("AccessToken")), "old access");

    // An access token without its refresh token is refused whole: the old one stays and the owner
    // is not told.
    wizard.Call("M_OnGetOAuthTokens", {{PR_Key, Text("new access")}});
    EXPECT_EQ(TextIn(wizard.Member("AccessToken")), "old access");
    EXPECT_EQ(told, 0);
    // The access token comes under PR_Key and the refresh token under PR_Value. Both are stored
    // with a single notice, which is why told is 1 and not 2.
    wizard.Call("M_OnGetOAuthTokens", {{PR_Key, Text("new access")}, {PR_Value, Text("refresh")}});
    EXPECT_EQ(TextIn(wizard.Member("AccessToken")), "new access");
    EXPECT_EQ(TextIn(wizard.Member("RefreshToken")), "refresh");
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(context.HasError());
  }
}

TEST(CloudWizards, AzureKeepsItsKeyOutOfThePage) {
  ScopedErrorContext context;
  CloudWizard azure("C_CPathWindowsAzureWizard", "C_CWindowsAzureLeg");
  // The member keeps the key as entered while the page reads back only asterisks; the account
  // below is read back unchanged, so the mask does not apply to each row.
  azure.Set("SharedKey", Text("c2VjcmV0"));
  EXPECT_EQ(TextIn(azure.Member("SharedKey")), "c2VjcmV0");
  EXPECT_EQ(TextIn(azure.Get("SharedKey")), "********");
  azure.Set("Account", Text("MyAccount"));
  EXPECT_EQ(TextIn(azure.Get("Account")), "MyAccount");
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv
