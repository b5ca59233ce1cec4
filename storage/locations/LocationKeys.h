// Member keys of the location classes that code names directly.
#pragma once

#include "framework/core/CID.h"

// Gives code compile-time keys for members of the location classes, each made from the text of the
// member's own name. The drive legs compare incoming keys with them to decide which member is read
// or written, and the attribute-name tables pair them with the names used in text. Being inline,
// each key is one object shared by the source files that include it.
inline constexpr CID m_lLegs("m_lLegs");
inline constexpr CID m_RealPath("m_RealPath");
// Parsing adds this key to a leg's defined-member list when the leg's own text was given in the
// location text.
inline constexpr CID m_sAsStringPtr("m_sAsStringPtr");

// Drive legs have a field of the same name, 1 while defined by text and 0 while bound; inside
// their class the plain name means that field and hides this key.
inline constexpr CID m_nPathDefinedState("m_nPathDefinedState");
// Writing the serial, size or label through its key makes a drive leg recompute its device ID; a
// new member that identifies the volume would need the same treatment in IdentifiesTheVolume.
inline constexpr CID m_nVolumeSerialNumber("m_nVolumeSerialNumber");
inline constexpr CID m_nVolumeSize("m_nVolumeSize");
inline constexpr CID m_spVolumeLabel("m_spVolumeLabel");
// Answered by the drive legs themselves: it has no descriptor and is never stored.
inline constexpr CID m_nBindDeviceState("m_nBindDeviceState");

inline constexpr CID SecurityLayerState("SecurityLayerState");
inline constexpr CID SecurityLayerPassword("SecurityLayerPassword");
inline constexpr CID SecurityLayerEncryptMethod("SecurityLayerEncryptMethod");
inline constexpr CID SecurityLayerCompressLevel("SecurityLayerCompressLevel");
inline constexpr CID SecurityLayerCompressMethod("SecurityLayerCompressMethod");
// Mapped-drive and server-name legs give this key the attribute name "login", and the next one
// "password".
inline constexpr CID LoginName("LoginName");
inline constexpr CID Password("Password");
inline constexpr CID BucketName("BucketName");
inline constexpr CID PortNumber("PortNumber");
inline constexpr CID PassiveMode("PassiveMode");
inline constexpr CID UTF8Mode("UTF8Mode");
inline constexpr CID PublicKeyPath("PublicKeyPath");
inline constexpr CID PrivateKeyPath("PrivateKeyPath");
inline constexpr CID SecurityMode("SecurityMode");
inline constexpr CID EmailAddress("EmailAddress");
inline constexpr CID LocationMethod("LocationMethod");
inline constexpr CID HostName("HostName");
inline constexpr CID MSName("MSName");
inline constexpr CID MSPassword("MSPassword");
inline constexpr CID RegionLocation("RegionLocation");
inline constexpr CID AccessKeyID("AccessKeyID");
inline constexpr CID SecretAccessKeyID("SecretAccessKeyID");
inline constexpr CID InheritACLsState("InheritACLsState");
inline constexpr CID StorageType("StorageType");
inline constexpr CID ServerSideEncryption("ServerSideEncryption");
inline constexpr CID Account("Account");
inline constexpr CID SharedKey("SharedKey");
inline constexpr CID Container("Container");
inline constexpr CID ProjectID("ProjectID");
inline constexpr CID AccessToken("AccessToken");
inline constexpr CID RefreshToken("RefreshToken");
inline constexpr CID ConvertToGDocsFormat("ConvertToGDocsFormat");
inline constexpr CID DocConvertFormat("DocConvertFormat");
inline constexpr CID SpreadSheetConvertFormat("SpreadSheetConvertFormat");
inline constexpr CID PresentationConvertFormat("PresentationConvertFormat");
inline constexpr CID ArchivePassword("ArchivePassword");
inline constexpr CID EncryptMethod("EncryptMethod");
inline constexpr CID CompressLevel("CompressLevel");
inline constexpr CID CompressMethod("CompressMethod");
