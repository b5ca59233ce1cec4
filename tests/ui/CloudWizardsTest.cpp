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
#include "ui/wizards/PathWizards.h"

namespace qv {
namespace {

DaValue Text(std::string_view text) { return DaValue(NewStringObject(text)); }

std::string TextIn(const DaValue& value) {
  std::string text;
  return GetStringObjectText(value, text) ? text : "<no text>";
}

std::vector<std::string> TextsOf(const DaValue& value) {
  std::vector<std::string> texts;
  if (auto* list = dynamic_cast<CUnivList*>(value.GetPtr()))
    for (auto at = list->GetFirstPosition(); at;) texts.push_back(TextIn(list->GetNextValue(at)));
  return texts;
}

// A wizard over a location of one leg of the class given.
struct CloudWizard {
  CSPtr object;
  CPathBasePtr leg;

  CloudWizard(const char* wizardKey, const char* legKey, CSPtr owner = {}) {
    CTTPtr<CCombinedPath> path(CreateObjectByClassKey(CCombinedPath::ClassKey()));
    leg = CPathBasePtr(CreateObjectByClassKey(CID(legKey)));
    path->GetLegList()->AddTail(DaValue(leg));
    object = CreateObjectByClassKey(CID(wizardKey));
    dynamic_cast<IPathWizard*>(object.Get())
        ->Initialize(CSPtr(path.Peek()), CSPtr(), DaValue::Weak(owner.Get()), CID("M_Changed"));
  }
  DaValueList Call(const char* method, std::vector<std::pair<CID, DaValue>> parameters) {
    DaValueList in;
    for (const auto& [key, value] : parameters) in.SetByKey(key, value);
    in.Add(DaValue(CID(method)));
    DaValueList out;
    Invoke(object, in, out);
    return out;
  }
  DaValueList Call(const char* method, const char* id, DaValue value = DaValue()) {
    std::vector<std::pair<CID, DaValue>> parameters = {{PR_Def, DaValue(CID(id))}};
    if (value.IsNotNull()) parameters.emplace_back(PR_Value, value);
    return Call(method, parameters);
  }
  DaValue Get(const char* id) { return Call("M_GetProperty", id).LookupByKey(PR_Def); }
  void Set(const char* id, const DaValue& value) { Call("M_SetProperty", id, value); }
  DaValue Member(const char* key) { return leg->GetMember(DaValue(CID(key))); }
  void Store(const char* key, const DaValue& value) { leg->LSet(DaValue(CID(key)), value); }
  std::vector<CID> Properties() {
    return dynamic_cast<CPathWizardBase*>(object.Get())->GetPropertyIDs();
  }
};

std::vector<CID> Keys(std::initializer_list<const char*> names) {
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
       Keys({"AccessKeyID", "SecretAccessKeyID", "BucketName", "RegionLocation", "SecurityMode",
             "ServerSideEncryption", "InheritACLsState", "StorageType"})},
      {"C_CPathWindowsAzureWizard", "C_CWindowsAzureLeg",
       Keys({"Account", "SharedKey", "Container", "SecurityMode"})},
      {"C_CPathSkyDriveWizard", "C_CSkyDriveLeg", Keys({"AccessToken"})},
      {"C_CPathDropboxWizard", "C_CDropboxLeg", Keys({"AccessToken"})},
      {"C_CPathBoxStorageWizard", "C_CBoxStorageLeg", Keys({"AccessToken"})},
      {"C_CPathGoogleDocsWizard", "C_CGoogleDocsLeg",
       Keys({"AccessToken", "DocConvertFormat", "SpreadSheetConvertFormat",
             "PresentationConvertFormat", "ConvertToGDocsFormat"})},
  };
  ScopedErrorContext context;
  for (const auto& [wizard, leg, expected] : cases)
    EXPECT_EQ(CloudWizard(wizard, leg).Properties(), expected) << wizard;
  EXPECT_FALSE(context.HasError());
}

TEST(CloudWizards, RegionsByTheirExactNames) {
  ScopedErrorContext context;
  CloudWizard s3("C_CPathAmazonS3Wizard", "C_CAmazonS3Leg");
  s3.Store("RegionLocation", DaValue(int64_t{0}));
  EXPECT_EQ(TextIn(s3.Get("RegionLocation")), "US Standard (Nothern Virginia)");
  s3.Set("RegionLocation", Text("EU (Paris)"));
  EXPECT_EQ(s3.Member("RegionLocation").GetInt(), 17);
  s3.Set("RegionLocation", Text("eu (london)"));
  EXPECT_EQ(s3.Member("RegionLocation").GetInt(), 17);
  const std::vector<std::string> names = TextsOf(
      s3.Call("M_GetAvailableStates", "RegionLocation").LookupByKey(PR_Def));
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names[16], "EU (London)");
  EXPECT_EQ(TextIn(s3.Call("M_DescriptionForAvailableState", "RegionLocation", Text("EU (London)"))
                       .LookupByKey(PR_Def)),
            GetLocText(CID("wizard_des_S3_London_Region")));
  EXPECT_FALSE(s3.Call("M_DescriptionForAvailableState", "RegionLocation", Text("Mars"))
                   .LookupByKey(PR_Def)
                   .IsObject());
  EXPECT_FALSE(context.HasError());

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
  drive.Store("DocConvertFormat", DaValue(int64_t{0}));
  drive.Store("SpreadSheetConvertFormat", DaValue(int64_t{0}));
  drive.Store("PresentationConvertFormat", DaValue(int64_t{0}));
  EXPECT_EQ(TextIn(drive.Get("DocConvertFormat")), "MS Word");
  EXPECT_EQ(TextIn(drive.Get("SpreadSheetConvertFormat")), "MS Excel");
  EXPECT_EQ(TextIn(drive.Get("PresentationConvertFormat")), "MS PowerPoint");
  drive.Set("SpreadSheetConvertFormat", Text("Open Office"));
  drive.Set("DocConvertFormat", Text("Open Office"));
  EXPECT_EQ(drive.Member("SpreadSheetConvertFormat").GetInt(), 1);
  EXPECT_EQ(drive.Member("DocConvertFormat").GetInt(), 4);
  drive.Set("SpreadSheetConvertFormat", Text("Rich text"));
  EXPECT_EQ(drive.Member("SpreadSheetConvertFormat").GetInt(), 1);
  EXPECT_EQ(TextsOf(drive.Call("M_GetAvailableStates", "PresentationConvertFormat")
                        .LookupByKey(PR_Def)),
            (std::vector<std::string>{"MS PowerPoint", "PDF"}));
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
    int told = 0;
    CTTPtr<CCallbackProbe> owner = MakeProbe([&](DaValueList& in, DaValueList&) {
      if (!in.IsEmpty() && in.Last().GetKey() == CID("M_Changed")) ++told;
    });
    CloudWizard wizard(wizardKey, legKey, CSPtr(owner.Peek()));
    wizard.Store("AccessToken", Text("old access"));
    const std::string link = TextIn(wizard.Get("AccessToken"));
    EXPECT_NE(link, "old access");
    EXPECT_FALSE(link.empty());
    wizard.Set("AccessToken", Text("typed"));
    EXPECT_EQ(TextIn(wizard.Member("AccessToken")), "old access");

    wizard.Call("M_OnGetOAuthTokens", {{PR_Key, Text("new access")}});
    EXPECT_EQ(TextIn(wizard.Member("AccessToken")), "old access");
    EXPECT_EQ(told, 0);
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
  azure.Set("SharedKey", Text("c2VjcmV0"));
  EXPECT_EQ(TextIn(azure.Member("SharedKey")), "c2VjcmV0");
  EXPECT_EQ(TextIn(azure.Get("SharedKey")), "********");
  azure.Set("Account", Text("MyAccount"));
  EXPECT_EQ(TextIn(azure.Get("Account")), "MyAccount");
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv
