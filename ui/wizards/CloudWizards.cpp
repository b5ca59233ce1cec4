// The wizards of the cloud storages: S3 with its regions, Azure Blob, and the
// four that sign in with OAuth, whose tokens the sign-in hands back; Google
// Drive adds the formats documents are converted to.
#include "framework/containers/UnivList.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "net/OAuthServerHelper.h"
#include "settings/localisation/LocText.h"
#include "ui/wizards/PathWizards.h"
#include "ui/wizards/WizardTexts.h"

namespace {

namespace ui = qv::wizard_ui;

using qv::wizard_text::Make;
using qv::wizard_text::Of;

// The result may be null after the error has been reported, so callers test it before they add to
// it. The place text lets the report name the caller.
CTTPtr<CUnivList> NewList(const char* place) {
  CTTPtr<CUnivList> list(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!list.Peek()) QV_GENERAL_ERROR(place);
  return list;
}

// Shared by the sign-in row and MOnGetOAuthTokens, so that the page's property and the stored
// token use the same key.
const CID kAccessToken("AccessToken");
const CID kRefreshToken("RefreshToken");

}  // namespace

// OAuth sign-in

CWizardPropertyEntry CExtendedSecurityLevelWizard::OAuthEntry(const CID& descriptionKey) {
  using Self = CExtendedSecurityLevelWizard;
  // Builds the sign-in row that the OAuth wizards share. The members go by position: the link's
  // text, the setter for a token, and last the function that starts the sign-in, in the place
  // where choice rows name their list of choices. The casts fit this class's member functions to
  // the table's common pointer types, so the row is usable only with a wizard of this class or one
  // derived from it.
  return {kAccessToken,
          0,
          CID("wizard_GoTo_Link"),
          descriptionKey,
          ui::kHelperLink,
          nullptr,
          static_cast<WizardGetter>(&Self::GetOAuthLinkText),
          static_cast<WizardSetter>(&Self::KeepOAuthToken),
          nullptr,
          nullptr,
          nullptr,
          static_cast<WizardGetter>(&Self::StartOAuthSignIn)};
}

// The text comes from the provider of the actual wizard, which is why one row serves all services;
// without a provider the value is null.
DaValue CExtendedSecurityLevelWizard::GetOAuthLinkText() {
  const OAuthProvider* provider = Provider();
  return provider ? Make(GetLocText(provider->linkTextKey)) : DaValue();
}

DaValue CExtendedSecurityLevelWizard::StartOAuthSignIn() {
  // The sign-in goes on without the page; its own messages tell how it ends.
  if (const OAuthProvider* provider = Provider())
    StartCloudSignIn(provider->serviceTag, CSPtr(this));
  // The same 1 is returned whether or not there was a provider to start, so it tells nothing about
  // the outcome of the sign-in.
  return DaValue(int64_t{1});
}

// Receives the outcome of the sign-in: the access token under PR_Key and the refresh token under
// PR_Value.
void CExtendedSecurityLevelWizard::MOnGetOAuthTokens(DaValueList& in, DaValueList&) {
  const DaValue access = in.LookupByKey(PR_Key);
  const DaValue refresh = in.LookupByKey(PR_Value);
  // Both tokens or neither: if one is missing, the stored pair stays as it was, so a new token is
  // never put beside an old one.
  if (!access.IsNotNull() || !refresh.IsNotNull()) return;
  SetPathCharacteristicByID(kAccessToken, access);
  SetPathCharacteristicByID(kRefreshToken, refresh);
  // Comes after both tokens are set, so that they are applied together.
  ApplyCharacteristics();
}

namespace {

// The parameter is not used in the body, but it gives each wizard class its own copy of the static
// table. Without it all callers would share one table, carrying the description key of whichever
// class asked first.
template <class Wizard>
const CWizardPropertyTable& OAuthTable(const CID& descriptionKey) {
  // Built on the first call only; a later call for the same class gets this table whatever key it
  // passes. The empty row closes the list, as in the other tables here.
  static const CWizardPropertyEntry entries[] = {
      CExtendedSecurityLevelWizard::OAuthEntry(descriptionKey), {}};
  static const CWizardPropertyTable table{&CExtendedSecurityLevelWizard::Table, entries};
  return table;
}

}  // namespace

const CWizardPropertyTable& CPathSkyDriveWizard::Table() {
  return OAuthTable<CPathSkyDriveWizard>(CID("wizard_des_GetWindowsLiveOAuthTokens"));
}
const CExtendedSecurityLevelWizard::OAuthProvider* CPathSkyDriveWizard::Provider() const {
  // Static because the caller gets its address. The first member is the tag handed to
  // StartCloudSignIn, the second the key of the link's text.
  static const OAuthProvider provider{"onedrive", CID("wizard_GetWindowsLiveOAuthTokens")};
  return &provider;
}

const CWizardPropertyTable& CPathDropboxWizard::Table() {
  // The key passed here is the longer description; the link's own text comes from Provider below.
  return OAuthTable<CPathDropboxWizard>(CID("wizard_des_GetDropBoxOAuthTokens"));
}
const CExtendedSecurityLevelWizard::OAuthProvider* CPathDropboxWizard::Provider() const {
  static const OAuthProvider provider{"dropbox", CID("wizard_GetDropBoxOAuthTokens")};
  return &provider;
}

const CWizardPropertyTable& CPathBoxStorageWizard::Table() {
  return OAuthTable<CPathBoxStorageWizard>(CID("wizard_des_GetBoxStorageOAuthTokens"));
}
const CExtendedSecurityLevelWizard::OAuthProvider* CPathBoxStorageWizard::Provider() const {
  // A service is told apart by this pair alone; the sign-in steps are those of the base class.
  static const OAuthProvider provider{"box", CID("wizard_GetBoxStorageOAuthTokens")};
  return &provider;
}

// Google Drive: the sign-in, then the formats documents are converted to.

const CExtendedSecurityLevelWizard::OAuthProvider* CPathGoogleDocsWizard::Provider() const {
  // Only tag and text differ from the other services; the conversion formats are handled by this
  // class's own table.
  static const OAuthProvider provider{"gdrive", CID("wizard_GetGoogleStorageOAuthTokens")};
  return &provider;
}

const CWizardPropertyTable& CPathGoogleDocsWizard::Table() {
  using Self = CPathGoogleDocsWizard;
  // One description function serves all three format lists. The value is copied into the static
  // rows on the first call.
  const auto description = static_cast<WizardStateDescription>(&Self::GetConvertFormatDescription);
  static const CWizardPropertyEntry entries[] = {
      OAuthEntry(CID("wizard_des_GetGoogleStorageOAuthTokens")),
      {kDocument, 0, CID("wizard_GoogleDocs_DocFormat"), NullCID, ui::kChoice, nullptr,
       static_cast<WizardGetter>(&Self::GetDocumentFormat),
       static_cast<WizardSetter>(&Self::SetDocumentFormat), nullptr,
       static_cast<WizardGetter>(&Self::DocumentFormatList), description},
      {kSpreadsheet, 0, CID("wizard_GoogleDocs_SpreadSheetFormat"), NullCID, ui::kChoice, nullptr,
       static_cast<WizardGetter>(&Self::GetSpreadsheetFormat),
       static_cast<WizardSetter>(&Self::SetSpreadsheetFormat), nullptr,
       static_cast<WizardGetter>(&Self::SpreadsheetFormatList), description},
      {kPresentation, 0, CID("wizard_GoogleDocs_PresentationFormat"), NullCID, ui::kChoice,
       nullptr, static_cast<WizardGetter>(&Self::GetPresentationFormat),
       static_cast<WizardSetter>(&Self::SetPresentationFormat), nullptr,
       static_cast<WizardGetter>(&Self::PresentationFormatList), description},
      {CID("ConvertToGDocsFormat"), 0, CID("wizard_GoogleDocs_Convert"),
       CID("wizard_des_GoogleDocs_Convert"), ui::kCheckBox},
      {}};
  // Names the base class's Table function, which links these rows to the ones the base wizard has.
  static const CWizardPropertyTable table{&CExtendedSecurityLevelWizard::Table, entries};
  return table;
}

// Turns the stored number of a format into the caption shown to the user. The three kinds of
// document share this code and differ in the format table and the member passed in.
DaValue CPathGoogleDocsWizard::GetConvertFormat(const ConversionFormat* formats,
                                                const CID& member) {
  const DaValue stored = GetPathCharacteristicByID(member);
  // A value that is missing or no integer is taken as 0, so the caption of format 0 is shown if
  // the table has one.
  const int64_t value = stored.IsInteger() ? stored.GetInt() : 0;
  // The format table has no length: a row with a null caption ends it, here and in the two methods
  // below. Every table passed in must have such a row.
  for (const ConversionFormat* format = formats; format->caption; ++format)
    if (format->value == value) return Make(format->caption);
  // A stored number that matches no row gives a null value, not the first format.
  return DaValue();
}

void CPathGoogleDocsWizard::SetConvertFormat(const ConversionFormat* formats, const CID& member,
                                             const DaValue& value) {
  const std::string text = Of(value);
  // Reading the text may leave an error pending; the stored format must then stay untouched.
  if (HasPendingError()) return;
  for (const ConversionFormat* format = formats; format->caption; ++format)
    if (text == format->caption) {
      // The number is stored, not the caption, which is what GetConvertFormat expects to read
      // back. A caption outside the table changes nothing.
      SetPathCharacteristicByID(member, DaValue(int64_t{format->value}));
      return;
    }
}

DaValue CPathGoogleDocsWizard::GetAvailableConvertCommonMethods(const ConversionFormat* formats) {
  CTTPtr<CUnivList> list = NewList("CPathGoogleDocsWizard::GetAvailableConvertCommonMethods");
  if (!list.Peek()) return DaValue();
  // Offers the very captions that SetConvertFormat compares with, so a choice from this list can
  // be matched back to its number.
  for (const ConversionFormat* format = formats; format->caption; ++format)
    list->AddTail(Make(format->caption));
  return DaValue(list);
}

// Answers with an empty text, not a null value, whichever format is chosen.
DaValue CPathGoogleDocsWizard::GetConvertFormatDescription(const DaValue&) { return Make(""); }

// Amazon S3

const CWizardPropertyTable& CPathAmazonS3Wizard::Table() {
  using Self = CPathAmazonS3Wizard;
  // Of these rows only the region has functions of its own, since its stored number must be turned
  // into a name and back; the others name just a key, texts and a control.
  static const CWizardPropertyEntry entries[] = {
      {CID("AccessKeyID"), 0, CID("wizard_Amazon_S3_Access_Key_Id"),
       CID("wizard_des_Amazon_S3_Access_Key_Id"), ui::kText},
      {CID("SecretAccessKeyID"), 0, CID("wizard_Amazon_S3_Secret_Access_Key"),
       CID("wizard_des_Amazon_S3_Secret_Access_Key"), ui::kPassword},
      {CID("BucketName"), 0, CID("wizard_Amazon_S3_Bucket_Name"),
       CID("wizard_des_Amazon_S3_Bucket_Name"), ui::kText},
      {CID("RegionLocation"), 0, CID("wizard_Amazon_S3_Region_List"), NullCID, ui::kChoice,
       nullptr, static_cast<WizardGetter>(&Self::GetRegionLocation),
       static_cast<WizardSetter>(&Self::SetRegionLocation), nullptr,
       static_cast<WizardGetter>(&Self::GetAvailableRegionLocations),
       static_cast<WizardStateDescription>(&Self::GetRegionLocationDescription)},
      {CID("SecurityMode"), 0, CID("wizard_Security_Mode"), CID("wizard_des_Security_Mode"),
       ui::kCheckBox},
      {CID("ServerSideEncryption"), 0, CID("wizard_Amazon_S3_SSE"), CID("wizard_des_Amazon_S3_SSE"),
       ui::kCheckBox},
      {CID("InheritACLsState"), 0, CID("wizard_InheritACLsState_Mode"),
       CID("wizard_des_InheritACLsState_Mode"), ui::kCheckBox},
      {CID("StorageType"), 0, CID("wizard_AS3Storage_Type"), CID("wizard_des_AS3Storage_Type"),
       ui::kCheckBox},
      {}};
  static const CWizardPropertyTable table{&CExtendedSecurityLevelWizard::Table, entries};
  return table;
}

// The position in this list is the number stored as the region: "EU (Ireland)" is 2. Moving or
// removing a name would therefore change what saved settings mean. The same position picks the
// text in RegionDescriptionKeys, so the two lists must stay in step.
const std::array<const char*, 18>& CPathAmazonS3Wizard::RegionNames() {
  static constexpr std::array<const char*, 18> names{
      "US Standard (Nothern Virginia)", "US West (Northern California)",
      "EU (Ireland)",                   "Asia Pacific (Singapore)",
      "Asia Pacific (Tokyo)",           "US West (Oregon)",
      "South America (Sao Paulo)",      "Asia Pacific (Sydney)",
      "US East (Ohio)",                 "Canada (Central)",
      "Asia Pacific (Mumbai)",          "Asia Pacific (Seoul)",
      "Asia Pacific (Osaka-Local)",     "China (Beijing)",
      "China (Ningxia)",                "EU (Frankfurt)",
      "EU (London)",                    "EU (Paris)"};
  return names;
}

namespace {

// The region whose name the text is, exactly; -1 for none.
int RegionOfName(const std::string& text) {
  const auto& names = CPathAmazonS3Wizard::RegionNames();
  // The comparison is by content, and the names differ from each other, so at most one position
  // fits.
  for (size_t index = 0; index < names.size(); ++index)
    if (text == names[index]) return static_cast<int>(index);
  return -1;
}

}  // namespace

DaValue CPathAmazonS3Wizard::GetRegionLocation() {
  const DaValue stored = GetPathCharacteristicByID(CID("RegionLocation"));
  // A region that is no integer is reported as an error, whereas GetConvertFormat quietly takes
  // such a value as 0.
  if (!stored.IsInteger()) {
    QV_GENERAL_ERROR("CPathAmazonS3Wizard::GetRegionLocation");
    return DaValue();
  }
  // Made unsigned so that one comparison covers both ends: -1 becomes a huge number and fails like
  // 18 does, while 17 still gives "EU (Paris)".
  const auto index = static_cast<uint64_t>(stored.GetInt());
  return index < RegionNames().size() ? Make(RegionNames()[index]) : DaValue();
}

void CPathAmazonS3Wizard::SetRegionLocation(const DaValue& value) {
  const std::string text = Of(value);
  // As with the formats, a value that could not be read as text must not alter the stored region.
  if (HasPendingError()) return;
  // Choosing "US West (Oregon)" stores 5. An unknown name gives -1 and is ignored, so the former
  // region stays.
  if (const int region = RegionOfName(text); region >= 0)
    SetPathCharacteristicByID(CID("RegionLocation"), DaValue(int64_t{region}));
}

DaValue CPathAmazonS3Wizard::GetAvailableRegionLocations() {
  CTTPtr<CUnivList> list = NewList("CPathAmazonS3Wizard::GetAvailableRegionLocations");
  if (!list.Peek()) return DaValue();
  // The names are listed in stored order and unchanged, so that SetRegionLocation can find the
  // chosen one by exact comparison.
  for (const char* name : RegionNames()) list->AddTail(Make(name));
  return DaValue(list);
}

// Describes the name passed in, not the stored region, so a description can be had for a name that
// has not been saved.
DaValue CPathAmazonS3Wizard::GetRegionLocationDescription(const DaValue& value) {
  const int region = RegionOfName(Of(value));
  // Must come before the cast below, which would turn -1 into an index far beyond the list.
  if (region < 0) return DaValue();
  return Make(GetLocText(RegionDescriptionKeys()[static_cast<size_t>(region)]));
}

// Azure Blob: the account and its key where other wizards put the login and
// the password.

const CWizardPropertyTable& CPathWindowsAzureWizard::Table() {
  // No row names a getter or setter, so this class needs no code beyond its table. Only the shared
  // key is entered in a password control.
  static const CWizardPropertyEntry entries[] = {
      {CID("Account"), 200, CID("wizard_Account"), CID("wizard_des_Account"), ui::kText},
      {CID("SharedKey"), 300, CID("wizard_SharedKey"), CID("wizard_des_SharedKey"), ui::kPassword},
      {CID("Container"), 0, CID("wizard_Container"), CID("wizard_des_Container"), ui::kText},
      {CID("SecurityMode"), 0, CID("wizard_Security_Mode"), CID("wizard_des_Security_Mode"),
       ui::kCheckBox},
      {}};
  // Linked to the base class's table in the same way as the S3 and Google Drive tables.
  static const CWizardPropertyTable table{&CExtendedSecurityLevelWizard::Table, entries};
  return table;
}
