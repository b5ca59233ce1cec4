// The constant tables of the wizards and their registrations.
#include "ui/wizards/PathWizards.h"

// The index is the state: 0 for none, 1 for compression, 2 for encryption. The description keys
// below use the same order, so a change here has to be made there too.
const std::array<CID, 3>& CExtendedSecurityLevelWizard::SecurityLayerCaptionKeys() {
  static constexpr std::array<CID, 3> keys{CID("wizard_DontUseSecurityLayer"),
                                           CID("wizard_CompressionSecurityLayer"),
                                           CID("wizard_EncryptionSecurityLayer")};
  return keys;
}

// Parallel to SecurityLayerCaptionKeys: index 1 is the compression layer in both.
const std::array<CID, 3>& CExtendedSecurityLevelWizard::SecurityLayerDescriptionKeys() {
  static constexpr std::array<CID, 3> keys{CID("wizard_des_DontUseSecurityLayer"),
                                           CID("wizard_des_CompressionSecurityLayer"),
                                           CID("wizard_des_EncryptionSecurityLayer")};
  return keys;
}

// A key's place is its region's number: 0 is US Standard, 3 Singapore, 17 Paris. Reordering or
// inserting in the middle would attach descriptions to the wrong regions. A new region goes at the
// end, with the array size here, in the header and in RegionNames raised together.
const std::array<CID, 18>& CPathAmazonS3Wizard::RegionDescriptionKeys() {
  static constexpr std::array<CID, 18> keys{
      CID("wizard_des_S3_US_Standard_Region"), CID("wizard_des_S3_US_West_Region"),
      CID("wizard_des_S3_EU_Region"),          CID("wizard_des_S3_Singapore_Region"),
      CID("wizard_des_S3_Tokyo_Region"),       CID("wizard_des_S3_US_Oregon_Region"),
      CID("wizard_des_S3_SA_SaoPaulo_Region"), CID("wizard_des_S3_Sydney_Region"),
      CID("wizard_des_S3_US_Ohio_Region"),     CID("wizard_des_S3_Canada_Central_Region"),
      CID("wizard_des_S3_Mumbai_Region"),      CID("wizard_des_S3_Seoul_Region"),
      CID("wizard_des_S3_Osaka_Region"),       CID("wizard_des_S3_CN_Beijing_Region"),
      CID("wizard_des_S3_CN_Ningxia_Region"),  CID("wizard_des_S3_Frankfurt_Region"),
      CID("wizard_des_S3_London_Region"),      CID("wizard_des_S3_Paris_Region")};
  return keys;
}

// The values do not follow the places in the list: "PDF" stands at index 4 with value 5, and "MS
// Word" comes last with value 0. Code that turns a caption into a value, or back, has to go by the
// entry's value field and not by its index.
const CPathGoogleDocsWizard::ConversionFormat* CPathGoogleDocsWizard::DocumentFormats() {
  // Static, because the caller gets a bare pointer into the array. That pointer carries no length,
  // so the closing entry is needed to stop a walk; only its null caption marks it, as its value 0
  // and null key also occur in "MS Word".
  static const ConversionFormat formats[] = {{"HTML", 1, NullCID},      {"Plain text", 2, NullCID},
                                             {"Rich text", 3, NullCID}, {"Open Office", 4, NullCID},
                                             {"PDF", 5, NullCID},       {"MS Word", 0, NullCID},
                                             {nullptr, 0, NullCID}};
  return formats;
}

// Values belong to their own list: "Open Office" is 1 here but 4 among the document formats, and
// "PDF" is 2 here, 5 there and 1 for presentations. A value must therefore be looked up in the
// list of the member it was read from.
const CPathGoogleDocsWizard::ConversionFormat* CPathGoogleDocsWizard::SpreadsheetFormats() {
  // Here value and index happen to agree, from 0 for "MS Excel" to 2 for "PDF"; a new format
  // belongs before the closing entry, or a walk would not reach it.
  static const ConversionFormat formats[] = {{"MS Excel", 0, NullCID},
                                             {"Open Office", 1, NullCID},
                                             {"PDF", 2, NullCID},
                                             {nullptr, 0, NullCID}};
  return formats;
}

// The shortest of the three lists, ended in the same way by a null caption; value 0 is again the
// Microsoft format, as in the other two.
const CPathGoogleDocsWizard::ConversionFormat* CPathGoogleDocsWizard::PresentationFormats() {
  static const ConversionFormat formats[] = {
      {"MS PowerPoint", 0, NullCID}, {"PDF", 1, NullCID}, {nullptr, 0, NullCID}};
  return formats;
}

// Wizards are made by the location definitions and the pages; documents never hold one.
QV_REGISTER_CLASS(CPathWizardBase)
QV_REGISTER_METHOD(CPathWizardBase, GetPathType)
QV_REGISTER_METHOD(CPathWizardBase, Properties)
QV_REGISTER_METHOD(CPathWizardBase, GetProperty)
QV_REGISTER_METHOD(CPathWizardBase, SetProperty)
QV_REGISTER_METHOD(CPathWizardBase, CaptionProperty)
QV_REGISTER_METHOD(CPathWizardBase, DescriptionProperty)
QV_REGISTER_METHOD(CPathWizardBase, IsPropertyVisible)
QV_REGISTER_METHOD(CPathWizardBase, GetPropertyUIType)
QV_REGISTER_METHOD(CPathWizardBase, GetPropertyInputRegExp)
QV_REGISTER_METHOD(CPathWizardBase, GetAvailableStates)
QV_REGISTER_METHOD(CPathWizardBase, DescriptionForAvailableState)
QV_REGISTER_METHOD(CPathWizardBase, PropertyHelper)
QV_REGISTER_METHOD(CPathWizardBase, ApplyCharacteristics)
QV_REGISTER_CLASS(CPathURLWizard)
QV_REGISTER_CLASS(CExtendedSecurityLevelWizard)
QV_REGISTER_CLASS(CPathPasswordWizard)
QV_REGISTER_CLASS(CPathLoginAndPasswordWizard)
QV_REGISTER_CLASS(CWindowsBasedPathWizard)
QV_REGISTER_CLASS(CPathSecureWizard)
QV_REGISTER_CLASS(CPathFTPWizard)
QV_REGISTER_CLASS(CPathSFTPWizard)
QV_REGISTER_CLASS(CPathTolbraneWizard)
QV_REGISTER_METHOD(CPathTolbraneWizard, RegistryUser)
QV_REGISTER_METHOD(CPathTolbraneWizard, IsRegistryUser)
QV_REGISTER_METHOD(CPathTolbraneWizard, UnRegistryUser)
QV_REGISTER_METHOD(CPathTolbraneWizard, GetRegistrationResultString)
QV_REGISTER_CLASS(CPathWebDAVWizard)
QV_REGISTER_CLASS(CPathLocalArchiveWizard)
QV_REGISTER_CLASS(CPathAmazonS3Wizard)
QV_REGISTER_CLASS(CPathGoogleDocsWizard)
QV_REGISTER_METHOD(CPathGoogleDocsWizard, OnGetOAuthTokens)
QV_REGISTER_CLASS(CPathWindowsAzureWizard)
QV_REGISTER_CLASS(CPathSkyDriveWizard)
QV_REGISTER_METHOD(CPathSkyDriveWizard, OnGetOAuthTokens)
QV_REGISTER_CLASS(CPathDropboxWizard)
QV_REGISTER_METHOD(CPathDropboxWizard, OnGetOAuthTokens)
QV_REGISTER_CLASS(CPathBoxStorageWizard)
QV_REGISTER_METHOD(CPathBoxStorageWizard, OnGetOAuthTokens)
QV_REGISTER_CLASS(CPathCorvanelStorageWizard)
