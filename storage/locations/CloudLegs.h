// The device legs of cloud storages: buckets and containers with their keys,
// and the services signed in to with OAuth tokens. Their texts name the
// service's endpoint; what the text cannot carry lives in the members.
#pragma once

#include <array>

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/LegKinds.h"

template <typename Base>
class WithOAuthTokens : public Base {
 public:
  CSPtr AccessToken;
  CSPtr RefreshToken;
};

// A bucket name's starting text, until the user names a bucket.
inline constexpr const char* kDefaultBucketName = "default_bucket";

// The region labels between an S3 bucket and the domain, by `RegionLocation`.
inline constexpr std::array<const char*, 18> kS3RegionLabels{"s3",
                                                             "s3.us-west-1",
                                                             "s3.eu-west-1",
                                                             "s3.ap-southeast-1",
                                                             "s3.ap-northeast-1",
                                                             "s3.us-west-2",
                                                             "s3.sa-east-1",
                                                             "s3.ap-southeast-2",
                                                             "s3.us-east-2",
                                                             "s3.ca-central-1",
                                                             "s3.ap-south-1",
                                                             "s3.ap-northeast-2",
                                                             "s3.ap-northeast-3",
                                                             "s3.cn-north-1",
                                                             "s3.cn-northwest-1",
                                                             "s3.eu-central-1",
                                                             "s3.eu-west-2",
                                                             "s3.eu-west-3"};

class CAmazonS3Leg : public RemoteDeviceLeg<CPathBase> {
  QV_DECLARE_CLASS(CAmazonS3Leg, CPathBase)
 public:
  void PostConstruct() override;
  int32_t GetLegKind() const override { return qv::leg::kAmazonS3; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  // The bucket's endpoint, "http(s)://bucket.region.domain"; nothing for a
  // region the table lacks.
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  bool IsAttributesDefine() override;
  // The bucket (read back in lower case) and the region from the host.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  CSPtr BucketName;
  uint32_t RegionLocation = 0;
  CSPtr AccessKeyID;
  CSPtr SecretAccessKeyID;
  uint32_t SecurityMode = 0;
  uint32_t InheritACLsState = 0;
  uint32_t StorageType = 0;
  uint32_t ServerSideEncryption = 0;
};

// The legs of the services with one fixed host: "https://" and the host is
// their whole text, and a text names them when its server part is that host.
// Some services' texts are recognised whatever their scheme.
template <int32_t Kind, bool kSchemeMatters>
class FixedHostLeg : public WithOAuthTokens<RemoteDeviceLeg<CPathBase>> {
 public:
  int32_t GetLegKind() const override { return Kind; }
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

 protected:
  bool HasTokens() const;
};

class CGoogleDocsLeg : public FixedHostLeg<qv::leg::kGoogleDocs, true> {
  QV_DECLARE_CLASS(CGoogleDocsLeg, CPathBase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
  bool IsAttributesDefine() override { return HasTokens(); }

  uint32_t ConvertToGDocsFormat = 0;
  uint32_t DocConvertFormat = 0;
  uint32_t SpreadSheetConvertFormat = 0;
  uint32_t PresentationConvertFormat = 0;
};

class CWindowsAzureLeg : public RemoteDeviceLeg<CPathBase> {
  QV_DECLARE_CLASS(CWindowsAzureLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kWindowsAzure; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  // "http(s)://account.suffix/container".
  bool GetAsString(std::string& text) override;
  bool IsAttributesDefine() override;
  // The account from the host; the container is the first folder of the rest.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  CSPtr Account;
  CSPtr SharedKey;
  CSPtr Container;
  uint32_t SecurityMode = 0;
};

class CSkyDriveLeg : public FixedHostLeg<qv::leg::kSkyDrive, false> {
  QV_DECLARE_CLASS(CSkyDriveLeg, CPathBase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
  bool GetAsStringWithoutPrefix(std::string& text) override { return GetAsString(text); }
  bool IsAttributesDefine() override { return HasTokens(); }
};

// Its refresh token is passed on with the connection but never stored, so the
// access token alone makes it complete.
class CDropboxLeg : public FixedHostLeg<qv::leg::kDropbox, false> {
  QV_DECLARE_CLASS(CDropboxLeg, CPathBase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
  bool IsAttributesDefine() override { return !MemberText(AccessToken).empty(); }
};

// No storage exists for it: it is never complete.
class CAmazonCloudDriveLeg : public FixedHostLeg<qv::leg::kAmazonCloudDrive, false> {
  QV_DECLARE_CLASS(CAmazonCloudDriveLeg, CPathBase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
};

// No storage exists for it: it is never complete.
class CGoogleCloudStorageLeg : public WithOAuthTokens<RemoteDeviceLeg<CPathBase>> {
  QV_DECLARE_CLASS(CGoogleCloudStorageLeg, CPathBase)
 public:
  void PostConstruct() override;
  int32_t GetLegKind() const override { return qv::leg::kGoogleCloudStorage; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  // "http(s)://host/bucket".
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  // The bucket is the first folder after the service's host.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  CSPtr BucketName;
  CSPtr ProjectID;
  uint32_t SecurityMode = 0;
};

class CBoxStorageLeg : public FixedHostLeg<qv::leg::kBoxStorage, true> {
  QV_DECLARE_CLASS(CBoxStorageLeg, CPathBase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
  bool IsAttributesDefine() override { return HasTokens(); }
};
