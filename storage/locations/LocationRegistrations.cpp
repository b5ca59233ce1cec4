// The location classes: class keys, members (kind, flags, default) in the
// order they are stored, and their place among the classes stored documents
// may create. Members flagged as connection characteristics are what a storage
// receives from its device leg; secrets are stored only in protected form;
// never-stored characteristics travel with the connection and stay out of files.
#include "framework/core/MemberKinds.h"
#include "settings/documents/SerializableClasses.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/StartUpDriveLeg.h"
#include "storage/locations/VariableLegs.h"

namespace {

// Zero sets no flag, so such a member is not listed and is no characteristic. It marks what a
// location is built from: the legs, the inner location of a virtual path and the text of a leg.
// The characteristic flags on one of these would put structure among the settings of the
// connection.
constexpr uint32_t kStructure = 0;
// The two sets below add one bit each to this one, so a secret or unstored member is still a
// characteristic.
constexpr uint32_t kCharacteristic = MEMBER_LISTED | MEMBER_CREATE_EMPTY;
// For passwords, access keys and tokens. The flag governs how a value is stored, not whether it
// survives an edit of the location. That is decided by a separate list, kServerCredentials in
// PathDefinitions.cpp, which has to name a new server credential by its own key.
constexpr uint32_t kSecretCharacteristic = kCharacteristic | MEMBER_SECRET;
// A member with this flag has lost its value once a document is read back, so code that uses it
// has to cope with the empty default.
constexpr uint32_t kUnstoredCharacteristic = kCharacteristic | MEMBER_NOT_STORED;

}  // namespace

// For numbers with a known starting value: a new CFTPLeg has port 21 and a new CSFTPLeg port 22
// until something sets another. CCorvanelStorageLeg gives no defaults, so it bypasses this macro
// and registers its three numbers as CInt32Member.
#define QV_REGISTER_NUMBER(Class, Field, Default) \
  QV_REGISTER_MEMBER(Class, Field, CInt32DefaultMember, kCharacteristic, Default)
// The default is the empty text, while the flags are left to the caller. Whether a text is secret
// or unstored is thus decided at each use.
#define QV_REGISTER_TEXT(Class, Field, Flags) \
  QV_REGISTER_MEMBER(Class, Field, CStringDefaultMember, Flags, "")

// One block for the protection settings, so the classes using it agree on names, defaults and
// order. Members are stored in registration order, so moving or inserting a line here changes the
// stored layout of each of those classes. CopySecurityLayerSettings lists the same five keys and
// has to be kept in step. CLocalArchiveLeg has its own password and numbers instead, and no state.
#define QV_REGISTER_SECURITY_LAYER(Class)                               \
  QV_REGISTER_NUMBER(Class, SecurityLayerState, 0)                      \
  QV_REGISTER_TEXT(Class, SecurityLayerPassword, kSecretCharacteristic) \
  QV_REGISTER_NUMBER(Class, SecurityLayerEncryptMethod, 0)              \
  QV_REGISTER_NUMBER(Class, SecurityLayerCompressLevel, 0)              \
  QV_REGISTER_NUMBER(Class, SecurityLayerCompressMethod, 0)

// LoginOf in PathDefinitions.cpp reads LoginName to tell whether a carried password still belongs
// to the same login. The place of this block matters for the stored order: CCorvanelStorageLeg has
// it last, the other classes directly after the security layer.
#define QV_REGISTER_LOGIN(Class)                      \
  QV_REGISTER_TEXT(Class, LoginName, kCharacteristic) \
  QV_REGISTER_TEXT(Class, Password, kSecretCharacteristic)

// The flags of the refresh token are a parameter because the classes differ: CDropboxLeg passes
// kUnstoredCharacteristic, the other users kSecretCharacteristic.
#define QV_REGISTER_OAUTH_TOKENS(Class, RefreshFlags)         \
  QV_REGISTER_TEXT(Class, AccessToken, kSecretCharacteristic) \
  QV_REGISTER_TEXT(Class, RefreshToken, RefreshFlags)

// Registers the class and also admits it to those a stored document may create; a new leg class
// needs both steps to be read back. CVirtualPath, CStringPathLeg and
// CCharacteristicsDriveLegNoCase get members below without this macro, so they are not made
// creatable here.
#define QV_REGISTER_LEG(Class) \
  QV_REGISTER_CLASS(Class)     \
  QV_REGISTER_SERIALIZABLE_CLASS(Class)

// Paths and text legs.
QV_REGISTER_LEG(CCombinedPath)
QV_REGISTER_MEMBER(CCombinedPath, m_lLegs, CStrongMember, kStructure)
QV_REGISTER_LEG(CUNCPath)
QV_REGISTER_MEMBER(CVirtualPath, m_RealPath, CStrongMember, kStructure)
QV_REGISTER_LEG(CPathEmpty)
QV_REGISTER_MEMBER(CStringPathLeg, m_sAsStringPtr, CStrongMember, kStructure)
QV_REGISTER_LEG(CPathUnparsedPath)

// Drive, device and archive legs.
QV_REGISTER_LEG(CStartUpDriveLegNoCase)
QV_REGISTER_SECURITY_LAYER(CStartUpDriveLegNoCase)
QV_REGISTER_MEMBER(CCharacteristicsDriveLegNoCase, m_nPathDefinedState, CInt32DefaultMember,
                   kCharacteristic, 1)
QV_REGISTER_MEMBER(CCharacteristicsDriveLegNoCase, m_nVolumeSerialNumber, CInt64Member,
                   kCharacteristic)
QV_REGISTER_MEMBER(CCharacteristicsDriveLegNoCase, m_nVolumeSize, CInt64Member, kCharacteristic)
QV_REGISTER_MEMBER(CCharacteristicsDriveLegNoCase, m_spVolumeLabel, CStrongMember, kCharacteristic)
QV_REGISTER_LEG(CWindowsBasedDriveLeg)
QV_REGISTER_SECURITY_LAYER(CWindowsBasedDriveLeg)
QV_REGISTER_LOGIN(CWindowsBasedDriveLeg)
QV_REGISTER_LEG(CDriveLetterLegNoCase)
QV_REGISTER_LEG(CFixedDriveLetter)
QV_REGISTER_LEG(CRemovableDriveLetterLeg)
QV_REGISTER_LEG(CSpecificDriveLegNoCase)
QV_REGISTER_LEG(CMappedDriveLetterLeg)
QV_REGISTER_LEG(CServerNameLegNoCase)
QV_REGISTER_LEG(CActiveSyncLeg)
QV_REGISTER_SECURITY_LAYER(CActiveSyncLeg)
QV_REGISTER_LEG(CLocalArchiveLeg)
QV_REGISTER_TEXT(CLocalArchiveLeg, ArchivePassword, kSecretCharacteristic)
QV_REGISTER_NUMBER(CLocalArchiveLeg, EncryptMethod, 0)
QV_REGISTER_NUMBER(CLocalArchiveLeg, CompressLevel, 0)
QV_REGISTER_NUMBER(CLocalArchiveLeg, CompressMethod, 0)

// Name, variable and date legs.
QV_REGISTER_LEG(CSharepointLegNoCase)
QV_REGISTER_LEG(CFileOrFolderNameLegNoCase)
QV_REGISTER_LEG(CSystemVariableLegNoCase)
QV_REGISTER_SECURITY_LAYER(CSystemVariableLegNoCase)
QV_REGISTER_LEG(CShellVariableLegNoCase)
QV_REGISTER_SECURITY_LAYER(CShellVariableLegNoCase)
QV_REGISTER_LEG(CCurrentDateLegNoCase)
QV_REGISTER_LEG(CCurrentTimeLegNoCase)
QV_REGISTER_LEG(CCurrentDateTimeLegNoCase)
QV_REGISTER_LEG(CCurrentDayLegNoCase)
QV_REGISTER_LEG(CCurrentMonthLegNoCase)
QV_REGISTER_LEG(CCurrentYearLegNoCase)

// Server and cloud storage legs.
QV_REGISTER_LEG(CFTPLeg)
QV_REGISTER_SECURITY_LAYER(CFTPLeg)
QV_REGISTER_LOGIN(CFTPLeg)
QV_REGISTER_NUMBER(CFTPLeg, PortNumber, 21)
QV_REGISTER_NUMBER(CFTPLeg, PassiveMode, 1)
QV_REGISTER_NUMBER(CFTPLeg, UTF8Mode, 0)

QV_REGISTER_LEG(CSFTPLeg)
QV_REGISTER_SECURITY_LAYER(CSFTPLeg)
QV_REGISTER_LOGIN(CSFTPLeg)
QV_REGISTER_NUMBER(CSFTPLeg, PortNumber, 22)
QV_REGISTER_TEXT(CSFTPLeg, PublicKeyPath, kCharacteristic)
QV_REGISTER_TEXT(CSFTPLeg, PrivateKeyPath, kCharacteristic)

QV_REGISTER_LEG(CAmazonS3Leg)
QV_REGISTER_SECURITY_LAYER(CAmazonS3Leg)
QV_REGISTER_TEXT(CAmazonS3Leg, BucketName, kCharacteristic)
QV_REGISTER_NUMBER(CAmazonS3Leg, RegionLocation, 0)
QV_REGISTER_TEXT(CAmazonS3Leg, AccessKeyID, kSecretCharacteristic)
QV_REGISTER_TEXT(CAmazonS3Leg, SecretAccessKeyID, kSecretCharacteristic)
QV_REGISTER_NUMBER(CAmazonS3Leg, SecurityMode, 0)
QV_REGISTER_NUMBER(CAmazonS3Leg, InheritACLsState, 1)
QV_REGISTER_NUMBER(CAmazonS3Leg, StorageType, 0)
QV_REGISTER_NUMBER(CAmazonS3Leg, ServerSideEncryption, 0)

QV_REGISTER_LEG(CTolbraneLeg)
QV_REGISTER_SECURITY_LAYER(CTolbraneLeg)
QV_REGISTER_LOGIN(CTolbraneLeg)
QV_REGISTER_TEXT(CTolbraneLeg, EmailAddress, kUnstoredCharacteristic)

QV_REGISTER_LEG(CWebDAVLeg)
QV_REGISTER_SECURITY_LAYER(CWebDAVLeg)
QV_REGISTER_LOGIN(CWebDAVLeg)
QV_REGISTER_NUMBER(CWebDAVLeg, SecurityMode, 0)
QV_REGISTER_NUMBER(CWebDAVLeg, PortNumber, 80)

QV_REGISTER_LEG(CGoogleDocsLeg)
QV_REGISTER_SECURITY_LAYER(CGoogleDocsLeg)
QV_REGISTER_OAUTH_TOKENS(CGoogleDocsLeg, kSecretCharacteristic)
QV_REGISTER_NUMBER(CGoogleDocsLeg, ConvertToGDocsFormat, 0)
QV_REGISTER_NUMBER(CGoogleDocsLeg, DocConvertFormat, 0)
QV_REGISTER_NUMBER(CGoogleDocsLeg, SpreadSheetConvertFormat, 0)
QV_REGISTER_NUMBER(CGoogleDocsLeg, PresentationConvertFormat, 0)

QV_REGISTER_LEG(CWindowsAzureLeg)
QV_REGISTER_SECURITY_LAYER(CWindowsAzureLeg)
QV_REGISTER_TEXT(CWindowsAzureLeg, Account, kCharacteristic)
QV_REGISTER_TEXT(CWindowsAzureLeg, SharedKey, kSecretCharacteristic)
QV_REGISTER_TEXT(CWindowsAzureLeg, Container, kCharacteristic)
QV_REGISTER_NUMBER(CWindowsAzureLeg, SecurityMode, 0)

QV_REGISTER_LEG(CSkyDriveLeg)
QV_REGISTER_SECURITY_LAYER(CSkyDriveLeg)
QV_REGISTER_OAUTH_TOKENS(CSkyDriveLeg, kSecretCharacteristic)

QV_REGISTER_LEG(CIKeepInCloudLeg)

QV_REGISTER_LEG(CDropboxLeg)
QV_REGISTER_SECURITY_LAYER(CDropboxLeg)
QV_REGISTER_OAUTH_TOKENS(CDropboxLeg, kUnstoredCharacteristic)

QV_REGISTER_LEG(CAmazonCloudDriveLeg)
QV_REGISTER_SECURITY_LAYER(CAmazonCloudDriveLeg)
QV_REGISTER_OAUTH_TOKENS(CAmazonCloudDriveLeg, kSecretCharacteristic)

QV_REGISTER_LEG(CGoogleCloudStorageLeg)
QV_REGISTER_SECURITY_LAYER(CGoogleCloudStorageLeg)
QV_REGISTER_TEXT(CGoogleCloudStorageLeg, BucketName, kCharacteristic)
QV_REGISTER_TEXT(CGoogleCloudStorageLeg, ProjectID, kCharacteristic)
QV_REGISTER_OAUTH_TOKENS(CGoogleCloudStorageLeg, kSecretCharacteristic)
QV_REGISTER_NUMBER(CGoogleCloudStorageLeg, SecurityMode, 0)

QV_REGISTER_LEG(CBoxStorageLeg)
QV_REGISTER_SECURITY_LAYER(CBoxStorageLeg)
QV_REGISTER_OAUTH_TOKENS(CBoxStorageLeg, kSecretCharacteristic)

QV_REGISTER_LEG(CCorvanelStorageLeg)
QV_REGISTER_SECURITY_LAYER(CCorvanelStorageLeg)
QV_REGISTER_MEMBER(CCorvanelStorageLeg, LocationMethod, CInt32Member, kCharacteristic)
QV_REGISTER_TEXT(CCorvanelStorageLeg, HostName, kCharacteristic)
QV_REGISTER_MEMBER(CCorvanelStorageLeg, PortNumber, CInt32Member, kCharacteristic)
QV_REGISTER_TEXT(CCorvanelStorageLeg, MSName, kCharacteristic)
QV_REGISTER_TEXT(CCorvanelStorageLeg, MSPassword, kSecretCharacteristic)
QV_REGISTER_MEMBER(CCorvanelStorageLeg, SecurityMode, CInt32Member, kCharacteristic)
QV_REGISTER_LOGIN(CCorvanelStorageLeg)
