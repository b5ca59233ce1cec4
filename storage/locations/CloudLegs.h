// The device legs of cloud storages: buckets and containers with their keys,
// and the services signed in to with OAuth tokens.
#pragma once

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

class CAmazonS3Leg : public WithSecurityLayer<CPathBase> {
  QV_DECLARE_CLASS(CAmazonS3Leg, CPathBase)
 public:
  void PostConstruct() override;
  int32_t GetLegKind() const override { return qv::leg::kAmazonS3; }
  bool IsDeviceLeg() const override { return true; }

  CSPtr BucketName;
  uint32_t RegionLocation = 0;
  CSPtr AccessKeyID;
  CSPtr SecretAccessKeyID;
  uint32_t SecurityMode = 0;
  uint32_t InheritACLsState = 0;
  uint32_t StorageType = 0;
  uint32_t ServerSideEncryption = 0;
};

class CGoogleDocsLeg : public WithOAuthTokens<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CGoogleDocsLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kGoogleDocs; }
  bool IsDeviceLeg() const override { return true; }

  uint32_t ConvertToGDocsFormat = 0;
  uint32_t DocConvertFormat = 0;
  uint32_t SpreadSheetConvertFormat = 0;
  uint32_t PresentationConvertFormat = 0;
};

class CWindowsAzureLeg : public WithSecurityLayer<CPathBase> {
  QV_DECLARE_CLASS(CWindowsAzureLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kWindowsAzure; }
  bool IsDeviceLeg() const override { return true; }

  CSPtr Account;
  CSPtr SharedKey;
  CSPtr Container;
  uint32_t SecurityMode = 0;
};

class CSkyDriveLeg : public WithOAuthTokens<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CSkyDriveLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kSkyDrive; }
  bool IsDeviceLeg() const override { return true; }
};

// Its refresh token is passed on with the connection but never stored.
class CDropboxLeg : public WithOAuthTokens<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CDropboxLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kDropbox; }
  bool IsDeviceLeg() const override { return true; }
};

class CAmazonCloudDriveLeg : public WithOAuthTokens<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CAmazonCloudDriveLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kAmazonCloudDrive; }
  bool IsDeviceLeg() const override { return true; }
};

class CGoogleCloudStorageLeg : public WithOAuthTokens<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CGoogleCloudStorageLeg, CPathBase)
 public:
  void PostConstruct() override;
  int32_t GetLegKind() const override { return qv::leg::kGoogleCloudStorage; }
  bool IsDeviceLeg() const override { return true; }

  CSPtr BucketName;
  CSPtr ProjectID;
  uint32_t SecurityMode = 0;
};

class CBoxStorageLeg : public WithOAuthTokens<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CBoxStorageLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kBoxStorage; }
  bool IsDeviceLeg() const override { return true; }
};
