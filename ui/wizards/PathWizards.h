// The location wizards: one per kind of storage, each editing the members of a
// location's device leg through the property protocol of its page. A wizard
// works on copies of its tree's locations; only an apply tells the tree, which
// then reads them back.
#pragma once

#include <array>

#include "framework/core/StdFunc.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/PathWizard.h"
#include "ui/wizards/WizardProperties.h"

class CPathWizardBase : public CStdFunc, public qv::IPathWizard {
  QV_DECLARE_CLASS(CPathWizardBase, CStdFunc)
 public:
  // The class's table; every wizard class with properties answers its own,
  // whose base getter is its base class's Table.
  static const CWizardPropertyTable& Table();
  virtual const CWizardPropertyTable& GetPropertyTable() const { return Table(); }
  int Initialize(const CSPtr& path, const CSPtr& secondPath, const DaValue& owner,
                 const CID& changedMethod) override;
  // Turns input that a setter only remembered into changes of the locations.
  virtual void ApplyPendingEdits() {}
  // The description a page shows for the entry: the text of its key.
  virtual std::string DescriptionOf(const CWizardPropertyEntry& entry);

  const CSPtr& EditedPath() const override { return m_spEditedPath; }
  const CSPtr& SecondPath() const override { return m_spSecondPath; }
  const DaValue& Owner() const { return m_DaOwner; }
  const CID& ChangedMethod() const { return m_cidNotifyMethod; }
  CCombinedPath* CombinedPath() const { return m_spCombinedPath.Peek(); }

  // The edited location's legs, then the second location's.
  bool CreateCombinePath();
  bool GetDeviceLeg(CPathBasePtr& leg) const;
  // The device leg's member of the key; the null value without one.
  DaValue GetPathCharacteristicByID(const CID& key) const;
  // Writes a member the device leg has, converted to its kind; false when
  // nothing was written.
  bool SetPathCharacteristicByID(const CID& key, const DaValue& value);
  void ApplyCharacteristics();
  // The class's property ids in display order; empty for a class without
  // properties.
  const std::vector<CID>& GetPropertyIDs() const;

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

 protected:
  CSPtr m_spEditedPath;
  CSPtr m_spSecondPath;

 private:
  // The entry of the id in "PR_Def", searched from the class's own table
  // towards the base's; null, with the failure reported, when there is none.
  const CWizardPropertyEntry* FindEntry(const DaValueList& in, const char* place) const;

  CTTPtr<CCombinedPath> m_spCombinedPath;
  DaValue m_DaOwner;
  CID m_cidNotifyMethod = NullCID;
};

// The whole location as one text; a typed text takes effect at the apply.
class CPathURLWizard : public CPathWizardBase {
  QV_DECLARE_CLASS(CPathURLWizard, CPathWizardBase)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  void ApplyPendingEdits() override;

  DaValue GetURL();
  void SetURL(const DaValue& value);
  // The folder browse dialog over the current profile window, at the
  // location typed when one waits for the apply; the chosen location's text,
  // or null.
  DaValue BrowseURL();
  // The location row's: what a location is, then the folder it uses where
  // its kind tells that (UsedFolderText).
  std::string DescriptionOf(const CWizardPropertyEntry& entry) override;

 protected:
  // True when two location texts name the same place on this storage:
  // exactly equal, but for a network share, whose names ignore case.
  bool SameLocationText(const std::string& a, const std::string& b) const;
  // The folder the location uses, in words, for a kind whose text leaves
  // open where its path starts; empty for the others.
  virtual std::string UsedFolderText() const { return {}; }
  // The server the location names and the folder below it, its names
  // joined by "/"; false without a device leg.
  bool ServerAndFolder(std::string& server, std::string& folder) const;

 private:
  bool KeepServerOfPick(const std::string& chosen);
  // The location of the typed text, over a copy of the edited storage.
  bool ParsePendingLocation(CPathBasePtr& device, CPathBasePtr& rest) const;

  std::string m_strURL;
};

// The security layer over the stored files: none, compression or encryption.
class CExtendedSecurityLevelWizard : public CPathURLWizard {
  QV_DECLARE_CLASS(CExtendedSecurityLevelWizard, CPathURLWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  // The caption and description keys of the security layer's three states:
  // none, compression, encryption.
  static const std::array<CID, 3>& SecurityLayerCaptionKeys();
  static const std::array<CID, 3>& SecurityLayerDescriptionKeys();

  // Takes the tokens an OAuth sign-in sends ("PR_Key" access, "PR_Value"
  // refresh) into the device leg and applies; answered by the wizards of the
  // storages that sign in that way.
  void MOnGetOAuthTokens(DaValueList& in, DaValueList& out);

  // The storage an OAuth wizard signs in to: its service tag and the key of
  // its link's text.
  struct OAuthProvider {
    const char* serviceTag;
    CID linkTextKey;
  };
  virtual const OAuthProvider* Provider() const { return nullptr; }
  // The "AccessToken" row of the OAuth wizards: the link's text (never the
  // token), a setter that keeps the token, and the sign-in behind the link.
  DaValue GetOAuthLinkText();
  void KeepOAuthToken(const DaValue&) {}
  DaValue StartOAuthSignIn();
  static CWizardPropertyEntry OAuthEntry(const CID& descriptionKey);

  int32_t GetSecurityLayerStateID();
  int32_t GetSecurityLayerStateString(const DaValue& value);
  DaValue GetSecurityLayerState();
  void SetSecurityLayerState(const DaValue& value);
  void SetDefaultCompression();
  DaValue GetAvailableSecurityLayers();
  DaValue GetSecurityLayerStateDescription(const DaValue& value);
  bool IsEncryptionLayerSelected();
  DaValue GetEncryptionState();
  void SetEncryptionState(const DaValue& value);
};

class CPathPasswordWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathPasswordWizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  virtual bool IsPasswordVisible() { return true; }
};

class CPathLoginAndPasswordWizard : public CPathPasswordWizard {
  QV_DECLARE_CLASS(CPathLoginAndPasswordWizard, CPathPasswordWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  virtual bool IsLoginVisible() { return true; }
};

// Drives and network shares: a login only for a share, and a drive letter
// bound to the volume found there.
class CWindowsBasedPathWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CWindowsBasedPathWizard, CPathLoginAndPasswordWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  bool IsPasswordVisible() override { return IsServerPath(); }
  bool IsLoginVisible() override { return IsServerPath(); }

  bool IsServerPath() const;
  bool IsDriveLetterPath();
  DaValue GetSpecificDriveState();
  void SetSpecificDriveState(const DaValue& value);

 private:
  bool DeviceLegIs(const CID& classKey) const;
};

class CPathSecureWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathSecureWizard, CPathLoginAndPasswordWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  // Told after "SecurityMode" changed, with true for the secure mode.
  virtual void OnSetSecurityMode(bool) {}
  void SetSecurityMode(const DaValue& value);
};

class CPathFTPWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathFTPWizard, CPathLoginAndPasswordWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }

 protected:
  // An FTP path starts at the server's root.
  std::string UsedFolderText() const override;
};

class CPathSFTPWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathSFTPWizard, CPathLoginAndPasswordWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  // The file picker over the current profile window, at the key file; a
  // file other than the current one, or null.
  DaValue BrowsePrivateKeyPath();

 protected:
  // An SFTP path starts at the login's home folder.
  std::string UsedFolderText() const override;
};

// The online backup service: its e-mail address, and the sign-up and login
// check the page may ask for, whose outcome it then shows.
class CPathTolbraneWizard : public CPathLoginAndPasswordWizard {
  QV_DECLARE_CLASS(CPathTolbraneWizard, CPathLoginAndPasswordWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }

  void MRegistryUser(DaValueList& in, DaValueList& out);
  void MIsRegistryUser(DaValueList& in, DaValueList& out);
  // Nothing to do: answers at once, without output.
  void MUnRegistryUser(DaValueList&, DaValueList&) {}
  void MGetRegistrationResultString(DaValueList& in, DaValueList& out);

 private:
  void SetResult(const CID& textKey);
  void SetResultText(std::string_view text);

  CSPtr m_spRegistrationResult;
};

// Switching to the secure mode moves the standard port along.
class CPathWebDAVWizard : public CPathSecureWizard {
  QV_DECLARE_CLASS(CPathWebDAVWizard, CPathSecureWizard)
 public:
  void OnSetSecurityMode(bool secure) override;
};

// A ZIP archive as the folder: its password, encryption, level and method.
class CPathLocalArchiveWizard : public CPathURLWizard {
  QV_DECLARE_CLASS(CPathLocalArchiveWizard, CPathURLWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }

  // A row of a choice list: the stored value, the name shown, the key of its
  // description; a list ends at value -1.
  struct Choice {
    int32_t value;
    const char* name;
    CID descriptionKey;
  };
  static const Choice* CompressLevels();
  static const Choice* CompressMethods();

  DaValue GetCompressLevel() { return GetChoice(CompressLevels(), CID("CompressLevel")); }
  void SetCompressLevel(const DaValue& v) { SetChoice(CompressLevels(), CID("CompressLevel"), v); }
  DaValue GetAvailableCompressLevels() { return ChoiceNames(CompressLevels()); }
  DaValue GetCompressLevelDescription(const DaValue& v) {
    return ChoiceDescription(CompressLevels(), v);
  }
  DaValue GetCompressMethod() { return GetChoice(CompressMethods(), CID("CompressMethod")); }
  void SetCompressMethod(const DaValue& v) {
    SetChoice(CompressMethods(), CID("CompressMethod"), v);
  }
  DaValue GetAvailableCompressMethods() { return ChoiceNames(CompressMethods()); }
  DaValue GetCompressMethodDescription(const DaValue& v) {
    return ChoiceDescription(CompressMethods(), v);
  }

 private:
  DaValue GetChoice(const Choice* choices, const CID& member);
  void SetChoice(const Choice* choices, const CID& member, const DaValue& value);
  static DaValue ChoiceNames(const Choice* choices);
  static DaValue ChoiceDescription(const Choice* choices, const DaValue& value);
};

class CPathAmazonS3Wizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathAmazonS3Wizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  // The description keys of the storage regions, in the order of their numbers.
  static const std::array<CID, 18>& RegionDescriptionKeys();
  // Their names as the page shows them, in the same order.
  static const std::array<const char*, 18>& RegionNames();

  DaValue GetRegionLocation();
  void SetRegionLocation(const DaValue& value);
  DaValue GetAvailableRegionLocations();
  DaValue GetRegionLocationDescription(const DaValue& value);
};

class CPathGoogleDocsWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathGoogleDocsWizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  const OAuthProvider* Provider() const override;

  // A format documents can be converted to; a list ends with an entry without caption.
  struct ConversionFormat {
    const char* caption;
    int32_t value;
    CID key;
  };
  static const ConversionFormat* DocumentFormats();
  static const ConversionFormat* SpreadsheetFormats();
  static const ConversionFormat* PresentationFormats();

  DaValue GetDocumentFormat() { return GetConvertFormat(DocumentFormats(), kDocument); }
  void SetDocumentFormat(const DaValue& v) { SetConvertFormat(DocumentFormats(), kDocument, v); }
  DaValue DocumentFormatList() { return GetAvailableConvertCommonMethods(DocumentFormats()); }
  DaValue GetSpreadsheetFormat() { return GetConvertFormat(SpreadsheetFormats(), kSpreadsheet); }
  void SetSpreadsheetFormat(const DaValue& v) {
    SetConvertFormat(SpreadsheetFormats(), kSpreadsheet, v);
  }
  DaValue SpreadsheetFormatList() { return GetAvailableConvertCommonMethods(SpreadsheetFormats()); }
  DaValue GetPresentationFormat() {
    return GetConvertFormat(PresentationFormats(), kPresentation);
  }
  void SetPresentationFormat(const DaValue& v) {
    SetConvertFormat(PresentationFormats(), kPresentation, v);
  }
  DaValue PresentationFormatList() {
    return GetAvailableConvertCommonMethods(PresentationFormats());
  }
  DaValue GetConvertFormatDescription(const DaValue& state);

 private:
  static constexpr CID kDocument{"DocConvertFormat"};
  static constexpr CID kSpreadsheet{"SpreadSheetConvertFormat"};
  static constexpr CID kPresentation{"PresentationConvertFormat"};

  DaValue GetConvertFormat(const ConversionFormat* formats, const CID& member);
  void SetConvertFormat(const ConversionFormat* formats, const CID& member, const DaValue& value);
  DaValue GetAvailableConvertCommonMethods(const ConversionFormat* formats);
};

class CPathWindowsAzureWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathWindowsAzureWizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
};

class CPathSkyDriveWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathSkyDriveWizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  const OAuthProvider* Provider() const override;
};

class CPathDropboxWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathDropboxWizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  const OAuthProvider* Provider() const override;
};

class CPathBoxStorageWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathBoxStorageWizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }
  const OAuthProvider* Provider() const override;
};

// The storage server: found by host and port, or by its registered name
// through the dispatcher; TLS never, required or allowed.
class CPathCorvanelStorageWizard : public CExtendedSecurityLevelWizard {
  QV_DECLARE_CLASS(CPathCorvanelStorageWizard, CExtendedSecurityLevelWizard)
 public:
  static const CWizardPropertyTable& Table();
  const CWizardPropertyTable& GetPropertyTable() const override { return Table(); }

  int32_t GetSSLValue();
  static int32_t GetSSLIndexArrayByValue(int32_t value);
  DaValue GetSSLState();
  int32_t GetSSLValueString(const DaValue& value);
  void SetSSLState(const DaValue& value);
  DaValue GetAvailableSSLState();
  DaValue GetSSLStateDescription(const DaValue& value);
  bool IsExplicitLocation();
  bool IsDispatcherLocation() { return !IsExplicitLocation(); }
};
