// The location wizards: one per kind of storage, each editing the members of a
// location's device leg through the property protocol of its page. The pages
// call their handlers by method key; the handlers not yet built here report
// that as a General Error naming themselves.
#pragma once

#include <array>

#include "framework/core/StdFunc.h"
#include "storage/locations/PathWizard.h"

class CPathWizardBase : public CStdFunc, public qv::IPathWizard {
  QV_DECLARE_CLASS(CPathWizardBase, CStdFunc)
 public:
  int Initialize(const CSPtr& path, const CSPtr& secondPath, const DaValue& owner,
                 const CID& changedMethod) override;

  const CSPtr& EditedPath() const override { return m_spPath; }
  const CSPtr& SecondPath() const override { return m_spSecondPath; }
  const DaValue& Owner() const { return m_vOwner; }
  const CID& ChangedMethod() const { return m_ChangedMethod; }

  void MGetPathType(DaValueList& in, DaValueList& out);
  void MProperties(DaValueList& in, DaValueList& out);
  void MGetProperty(DaValueList& in, DaValueList& out);
  void MSetProperty(DaValueList& in, DaValueList& out);
  void MCaptionProperty(DaValueList& in, DaValueList& out);
  void MDescriptionProperty(DaValueList& in, DaValueList& out);
  void MIsPropertyVisible(DaValueList& in, DaValueList& out);
  void MGetPropertyUIType(DaValueList& in, DaValueList& out);
  void MGetPropertyInputRegExp(DaValueList& in, DaValueList& out);
  void MGetAvailableStates(DaValueList& in, DaValueList& out);
  void MDescriptionForAvailableState(DaValueList& in, DaValueList& out);
  void MPropertyHelper(DaValueList& in, DaValueList& out);
  void MApplyCharacteristics(DaValueList& in, DaValueList& out);

 private:
  CSPtr m_spPath;
  CSPtr m_spSecondPath;
  DaValue m_vOwner;
  CID m_ChangedMethod;
};

class CPathURLWizard : public CPathWizardBase {
  QV_DECLARE_CLASS(CPathURLWizard, CPathWizardBase)
};

class CExtendedSecurityLevelWizard : public CPathURLWizard {
  QV_DECLARE_CLASS(CExtendedSecurityLevelWizard, CPathURLWizard)
 public:
  // The caption and description keys of the security layer's three states:
  // none, compression, encryption.
  static const std::array<CID, 3>& SecurityLayerCaptionKeys();
  static const std::array<CID, 3>& SecurityLayerDescriptionKeys();

  // Takes the tokens an OAuth sign-in sends ("PR_Key" access, "PR_Value"
  // refresh); answered by the wizards of the storages that sign in that way.
  void MOnGetOAuthTokens(DaValueList& in, DaValueList& out);
};

class CPathPasswordWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathPasswordWizard, CExtendedSecurityLevelWizard)
};

class CPathLoginAndPasswordWizard : public CPathPasswordWizard {
  QV_DECLARE_CLASS(CPathLoginAndPasswordWizard, CPathPasswordWizard)
};

class CWindowsBasedPathWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CWindowsBasedPathWizard, CPathLoginAndPasswordWizard)
};

class CPathSecureWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathSecureWizard, CPathLoginAndPasswordWizard)
};

class CPathFTPWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathFTPWizard, CPathLoginAndPasswordWizard)
};

class CPathSFTPWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathSFTPWizard, CPathLoginAndPasswordWizard)
};

class CPathTolbraneWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathTolbraneWizard, CPathLoginAndPasswordWizard)
 public:
  void MRegistryUser(DaValueList& in, DaValueList& out);
  void MIsRegistryUser(DaValueList& in, DaValueList& out);
  // Nothing to do: answers at once, without output.
  void MUnRegistryUser(DaValueList&, DaValueList&) {}
  void MGetRegistrationResultString(DaValueList& in, DaValueList& out);
};

class CPathWebDAVWizard : public CPathSecureWizard {
  QV_DECLARE_CLASS(CPathWebDAVWizard, CPathSecureWizard)
};

class CPathLocalArchiveWizard : public CPathURLWizard {
  QV_DECLARE_CLASS(CPathLocalArchiveWizard, CPathURLWizard)
};

class CPathAmazonS3Wizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathAmazonS3Wizard, CExtendedSecurityLevelWizard)
 public:
  // The description keys of the storage regions, in the order of their numbers.
  static const std::array<CID, 18>& RegionDescriptionKeys();
};

class CPathGoogleDocsWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathGoogleDocsWizard, CExtendedSecurityLevelWizard)
 public:
  // A format documents can be converted to; a list ends with an entry without caption.
  struct ConversionFormat {
    const char* caption;
    int32_t value;
    CID key;
  };
  static const ConversionFormat* DocumentFormats();
  static const ConversionFormat* SpreadsheetFormats();
  static const ConversionFormat* PresentationFormats();
};

class CPathWindowsAzureWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathWindowsAzureWizard, CExtendedSecurityLevelWizard)
};

class CPathSkyDriveWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathSkyDriveWizard, CExtendedSecurityLevelWizard)
};

class CPathDropboxWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathDropboxWizard, CExtendedSecurityLevelWizard)
};

class CPathBoxStorageWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathBoxStorageWizard, CExtendedSecurityLevelWizard)
};

class CPathCorvanelStorageWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathCorvanelStorageWizard, CExtendedSecurityLevelWizard)
};
