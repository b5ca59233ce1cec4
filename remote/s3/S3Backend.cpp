/*
 * Opens an S3 location and builds its root path. Both jobs read the bucket and region number from
 * the location's first leg and turn the number into a signing region and domain through
 * S3RegionOf, so the path shown and the host contacted rest on the same table. ConfigureClient
 * checks and stores the settings; StartClient then connects and creates the bucket if needed,
 * using the bucket name stored before.
 */
#include "remote/s3/S3Backend.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/PathHelpers.h"
#include "attributes/SyncErrors.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace qv {
namespace {

constexpr const char* kS3RootClass = "CSyncRootS3SystemPathAttribute::CreateFullPath";

}  // namespace

// The index is a position in the label table, so reordering the table changes what stored
// locations mean. A label such as "s3.x" gives the region "x", while one without the "s3." prefix
// gives an empty region. Positions 13 and 14 belong to the China domain and must stay in step with
// the table. On a false return both outputs are left untouched.
bool S3RegionOf(uint64_t index, std::string& region, std::string& domain) {
  if (index >= kS3RegionLabels.size()) return false;
  const std::string_view label = kS3RegionLabels[index];
  region = label.starts_with("s3.") ? std::string(label.substr(3)) : std::string();
  domain = index == 13 || index == 14 ? hosts::kS3ChinaDomain : hosts::kS3Domain;
  return true;
}

// Builds the path once; later calls return at the first line. The first leg is consumed for its
// members, and the position then stands at the first folder, where the joining of names goes on.
int32_t CSyncRootS3SystemPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position = nullptr;
  if (Failed(GetHeadPosition(&position)) || !position) {
    ReportGeneralErrorAt(kS3RootClass, __LINE__);
    return 0;
  }
  ComPtr<ISyncAttribute> name;
  ComPtr<ISyncAttributeMap> members;
  std::string bucket, region, domain;
  uint64_t index = 0;
  uint64_t secure = 1;
  // The region's presence is tested separately because the read falls back to 0, which is itself a
  // valid table position. Without the test, a location lacking a region would quietly get the
  // first one.
  if (Failed(GetNext(&position, name.Out(), members.Out())) || !members ||
      !ReadLocationText(members.Get(), ::BucketName, bucket) ||
      !HasLocationMember(members.Get(), ::RegionLocation) ||
      !ReadLocationNumber(members.Get(), ::RegionLocation, 0, index) ||
      !S3RegionOf(index, region, domain) ||
      !ReadLocationNumber(members.Get(), ::SecurityMode, 1, secure)) {
    ReportGeneralErrorAt(kS3RootClass, __LINE__);
    return 0;
  }
  std::string legs;
  if (!JoinPathLegNames('/', &position, this, legs)) return 0;
  std::string shown = std::string(secure ? "https" : "http") + "://" + bucket + "." +
                      kS3RegionLabels[index] + "." + domain;
  if (!legs.empty()) shown += "/" + legs;
  return SetFullPath("/" + legs, shown);
}

HRESULT CSyncAmazonS3PhysicalSystem::ConfigureClient(const std::string&,
                                                     ISyncAttributeMap* members) {
  // A missing bucket, a missing region and a region outside the table each get their own error
  // text, so these tests come before the general reads.
  if (!HasLocationMember(members, ::BucketName))
    return ReportSyncError(E_FAIL, nullptr, "s3::OpenSession::bucket_name_empty");
  if (!HasLocationMember(members, ::RegionLocation))
    return ReportSyncError(E_FAIL, nullptr, "s3::OpenSession::location_empty");
  std::string bucket, access, secret, region, domain;
  uint64_t index = 0, secure = 1, encryption = 0, inherit = 0, reduced = 0;
  if (!ReadLocationText(members, ::BucketName, bucket) ||
      !ReadLocationNumber(members, ::RegionLocation, 0, index))
    return GeneralError("OpenSession", __LINE__);
  if (!S3RegionOf(index, region, domain))
    return ReportSyncError(E_FAIL, nullptr, "s3::OpenSession::unkn_location");
  // These members must be present even though the number reads below have defaults: an incomplete
  // location is refused instead of being opened with assumed options.
  for (const CID* key : {&::SecurityMode, &::ServerSideEncryption, &::InheritACLsState,
                         &::StorageType, &::AccessKeyID, &::SecretAccessKeyID})
    if (!HasLocationMember(members, *key)) return GeneralError("OpenSession", __LINE__);
  if (!ReadLocationNumber(members, ::SecurityMode, 1, secure) ||
      !ReadLocationNumber(members, ::ServerSideEncryption, 0, encryption) ||
      !ReadLocationNumber(members, ::InheritACLsState, 0, inherit) ||
      !ReadLocationNumber(members, ::StorageType, 0, reduced) ||
      !ReadLocationText(members, ::AccessKeyID, access) ||
      !ReadLocationText(members, ::SecretAccessKeyID, secret))
    return GeneralError("OpenSession", __LINE__);
  if (!m_Client.SetParameters(domain, access, secret, bucket, region, secure ? 1 : 0, inherit != 0,
                              reduced != 0, encryption != 0))
    return ClientError("OpenSession::SetParameters");
  return S_OK;
}

// The host is filled in only after both steps succeed; on failure the caller's text is unchanged.
bool CSyncAmazonS3PhysicalSystem::StartClient(std::string& serverText) {
  if (!m_Client.OpenInternetSession()) return false;
  // A missing bucket is made at every session start, in the location's region.
  if (!m_Client.CreateBucket(m_Client.Bucket())) return false;
  serverText = m_Client.Host();
  return true;
}

QV_REGISTER_BACKEND(7, CSyncAmazonS3PhysicalSystem);

}  // namespace qv
