// The location wizards as the location definitions and pages reach them: by
// class key, by method key through the base chain, and through the wizard
// interface of the storage layer.
#include <gtest/gtest.h>

#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/SerializableClasses.h"
#include "storage/locations/CombinedPath.h"
#include "ui/wizards/PathWizards.h"

namespace qv {
namespace {

// Pairs each class key with the key of its base, and null marks the root. The tests below loop
// over these rows, so a new wizard class needs a row here to be covered by them.
const std::vector<std::pair<const char*, const char*>> kWizards = {
    {"C_CPathWizardBase", nullptr},
    {"C_CPathURLWizard", "C_CPathWizardBase"},
    {"C_CExtendedSecurityLevelWizard", "C_CPathURLWizard"},
    {"C_CPathPasswordWizard", "C_CExtendedSecurityLevelWizard"},
    {"C_CPathLoginAndPasswordWizard", "C_CPathPasswordWizard"},
    {"C_CWindowsBasedPathWizard", "C_CPathLoginAndPasswordWizard"},
    {"C_CPathSecureWizard", "C_CPathLoginAndPasswordWizard"},
    {"C_CPathFTPWizard", "C_CPathLoginAndPasswordWizard"},
    {"C_CPathSFTPWizard", "C_CPathLoginAndPasswordWizard"},
    {"C_CPathTolbraneWizard", "C_CPathLoginAndPasswordWizard"},
    {"C_CPathWebDAVWizard", "C_CPathSecureWizard"},
    {"C_CPathLocalArchiveWizard", "C_CPathURLWizard"},
    {"C_CPathAmazonS3Wizard", "C_CExtendedSecurityLevelWizard"},
    {"C_CPathGoogleDocsWizard", "C_CExtendedSecurityLevelWizard"},
    {"C_CPathWindowsAzureWizard", "C_CExtendedSecurityLevelWizard"},
    {"C_CPathSkyDriveWizard", "C_CExtendedSecurityLevelWizard"},
    {"C_CPathDropboxWizard", "C_CExtendedSecurityLevelWizard"},
    {"C_CPathBoxStorageWizard", "C_CExtendedSecurityLevelWizard"},
    {"C_CPathCorvanelStorageWizard", "C_CExtendedSecurityLevelWizard"},
};

// Each wizard must find these in its own method map or in one further down the chain, whether it
// overrides them or not.
const char* const kBaseMethods[] = {"M_GetPathType",
                                    "M_Properties",
                                    "M_GetProperty",
                                    "M_SetProperty",
                                    "M_CaptionProperty",
                                    "M_DescriptionProperty",
                                    "M_IsPropertyVisible",
                                    "M_GetPropertyUIType",
                                    "M_GetPropertyInputRegExp",
                                    "M_GetAvailableStates",
                                    "M_DescriptionForAvailableState",
                                    "M_PropertyHelper",
                                    "M_ApplyCharacteristics"};

// Gives a borrowed pointer, or null if the object is no location wizard. The object must be kept
// alive by the caller for as long as the pointer is used.
CPathWizardBase* WizardOf(const CSPtr& object) {
  return dynamic_cast<CPathWizardBase*>(object.Get());
}

TEST(PathWizards, EveryWizardIsMadeByItsKeyAndChainsToItsBase) {
  ScopedErrorContext context;
  for (const auto& [key, baseKey] : kWizards) {
    SCOPED_TRACE(key);
    const char* base = baseKey;
    const CSPtr wizard = CreateObjectByClassKey(CID(key));
    // An assertion and not an expectation, because the lines after it use the pointer without a
    // check.
    ASSERT_TRUE(WizardOf(wizard));
    EXPECT_EQ(wizard->GetClassKey(), CID(key));
    // The wizard's own member table lists no keys.
    EXPECT_TRUE(WizardOf(wizard)->GetMemberTable()->m_Keys.empty());
    const CMethodMap* map = WizardOf(wizard)->GetMethodMap();
    // Walks up from the map's parent until it meets the map of the expected base, then sets base
    // to null, which also ends the loop. Comparing addresses works because objects of one class
    // share one map. For C_CPathURLWizard the first step already matches; for the root, base is
    // null from the start and the loop is skipped. A base left over means the chain lacks it,
    // though a match further up than the direct parent passes too.
    for (const CMethodMap* up = map->m_pBase; base && up; up = up->m_pBase)
      if (up == WizardOf(CreateObjectByClassKey(CID(base)))->GetMethodMap()) base = nullptr;
    EXPECT_EQ(base, nullptr) << "the base's method map is not in the chain";
    for (const char* method : kBaseMethods) EXPECT_TRUE(map->FindInChain(CID(method))) << method;
    // Wizards are not stored in documents.
    EXPECT_FALSE(IsSerializableClass(CID(key)));
  }
  EXPECT_FALSE(context.HasError());
}

TEST(PathWizards, OnlyTheirOwnWizardsAnswerTheExtraMethods) {
  // Kept as strings so that std::find compares the text of the keys and not the addresses of the
  // literals.
  const std::vector<std::string> oauth = {"C_CPathGoogleDocsWizard", "C_CPathSkyDriveWizard",
                                          "C_CPathDropboxWizard", "C_CPathBoxStorageWizard"};
  // Remembers the handler of the previous OAuth wizard. Each later one is compared with it, so
  // equality passes along and all of them must use the same handler.
  const MethodHandler* shared = nullptr;
  for (const auto& [key, base] : kWizards) {
    // The wizard is a temporary and gone after this statement; the map can still be used because
    // it belongs to the class and not to the object.
    const CMethodMap* map = WizardOf(CreateObjectByClassKey(CID(key)))->GetMethodMap();
    const bool isOAuth = std::find(oauth.begin(), oauth.end(), key) != oauth.end();
    const MethodHandler* tokens = map->FindInChain(CID("M_OnGetOAuthTokens"));
    // Checks both directions: the listed wizards must have the method, and the others must not
    // find it even through their bases.
    EXPECT_EQ(tokens != nullptr, isOAuth) << key;
    if (tokens && shared) {
      EXPECT_TRUE(*tokens == *shared) << key;
    }
    if (tokens) shared = tokens;
    // Turned into a string first, since comparing two character pointers would compare addresses.
    const bool isTolbrane = std::string(key) == "C_CPathTolbraneWizard";
    for (const char* method : {"M_RegistryUser", "M_IsRegistryUser", "M_UnRegistryUser",
                               "M_GetRegistrationResultString"})
      EXPECT_EQ(map->FindInChain(CID(method)) != nullptr, isTolbrane) << key << " " << method;
  }
}

TEST(PathWizards, UnregisteringAnAccountDoesNothing) {
  const CSPtr wizard = CreateObjectByClassKey(CID("C_CPathTolbraneWizard"));
  // Created after the wizard, so it covers the call alone. The previous test shows that the method
  // is in the map, so the silence here comes from the handler and not from a missing method.
  ScopedErrorContext context;
  DaValueList in{DaValue(CID("M_UnRegistryUser"))}, out;
  Invoke(wizard, in, out);
  EXPECT_FALSE(context.HasError());
  EXPECT_TRUE(out.IsEmpty());
}

TEST(PathWizards, InitializeKeepsWhatItIsGiven) {
  const CSPtr wizard = CreateObjectByClassKey(CID("C_CWindowsBasedPathWizard"));
  auto* editing = dynamic_cast<IPathWizard*>(wizard.Get());
  ASSERT_NE(editing, nullptr);
  const CSPtr path = CreateObjectByClassKey(CCombinedPath::ClassKey());
  // A second combined path serves as the owner, because the test only checks that the same object
  // comes back and does not call it.
  const CSPtr owner = CreateObjectByClassKey(CCombinedPath::ClassKey());
  // The empty second location is accepted: the call still returns 1, and SecondPath stays empty.
  EXPECT_EQ(editing->Initialize(path, CSPtr(), DaValue(owner), CID("M_ChangedPathFromWizard")), 1);
  EXPECT_EQ(WizardOf(wizard)->EditedPath().Get(), path.Get());
  EXPECT_FALSE(WizardOf(wizard)->SecondPath());
  EXPECT_EQ(WizardOf(wizard)->Owner().GetPtr(), owner.Get());
  EXPECT_EQ(WizardOf(wizard)->ChangedMethod(), CID("M_ChangedPathFromWizard"));
}

TEST(PathWizards, ConstantTables) {
  // Single entries are picked by index, so inserting or reordering rows in these tables shifts
  // what is found here.
  EXPECT_EQ(CExtendedSecurityLevelWizard::SecurityLayerCaptionKeys()[2],
            CID("wizard_EncryptionSecurityLayer"));
  EXPECT_EQ(CExtendedSecurityLevelWizard::SecurityLayerDescriptionKeys()[0],
            CID("wizard_des_DontUseSecurityLayer"));
  EXPECT_EQ(CPathAmazonS3Wizard::RegionDescriptionKeys()[0],
            CID("wizard_des_S3_US_Standard_Region"));
  EXPECT_EQ(CPathAmazonS3Wizard::RegionDescriptionKeys()[17], CID("wizard_des_S3_Paris_Region"));
  // Reads rows up to the first one with a null caption, so each list has to end with such a row.
  // The key of every row before it must be null.
  const auto formats = [](const CPathGoogleDocsWizard::ConversionFormat* list) {
    std::vector<std::pair<std::string, int32_t>> all;
    for (; list->caption; ++list) {
      EXPECT_TRUE(list->key.IsNull());
      all.emplace_back(list->caption, list->value);
    }
    return all;
  };
  using Formats = std::vector<std::pair<std::string, int32_t>>;
  // The order of the rows is the order of display and is not the value: "HTML" comes first with 1,
  // while "MS Word" comes last with 0. Code that needs the value must take it from the row and not
  // from its index.
  EXPECT_EQ(formats(CPathGoogleDocsWizard::DocumentFormats()), (Formats{{"HTML", 1},
                                                                        {"Plain text", 2},
                                                                        {"Rich text", 3},
                                                                        {"Open Office", 4},
                                                                        {"PDF", 5},
                                                                        {"MS Word", 0}}));
  // In this list the values do match the row numbers, 0 to 2.
  EXPECT_EQ(formats(CPathGoogleDocsWizard::SpreadsheetFormats()),
            (Formats{{"MS Excel", 0}, {"Open Office", 1}, {"PDF", 2}}));
  EXPECT_EQ(formats(CPathGoogleDocsWizard::PresentationFormats()),
            (Formats{{"MS PowerPoint", 0}, {"PDF", 1}}));
}

}  // namespace
}  // namespace qv
