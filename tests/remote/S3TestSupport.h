// S3 backends as the factory makes them, for the bucket of the test server.
#pragma once

#include <initializer_list>
#include <string>

#include "ServerLocationSupport.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"
#include "tests/support/S3TestServer.h"

namespace qv::test {

struct S3Location {
  std::string bucket = "quelvar-backend";
  int region = 0;  // -1: no "RegionLocation"
  int inheritAcl = 0;
  std::string access = S3TestServer::kAccessKeyId;  // empty: no "AccessKeyID"
  std::string secret = S3TestServer::kSecretKey;
};

// The backend of the bucket with the folder legs below it; null when a step
// fails.
inline ComPtr<ISyncPhysicalSystem> NewS3Backend(const S3Location& location,
                                                std::initializer_list<const char*> folders) {
  LocationMembers members;
  members.Text(::BucketName, location.bucket)
      .Number(::RegionLocation, location.region)
      .Number(::SecurityMode, 1)
      .Number(::ServerSideEncryption, 0)
      .Number(::InheritACLsState, location.inheritAcl)
      .Number(::StorageType, 0)
      .Text(::AccessKeyID, location.access)
      .Text(::SecretAccessKeyID, location.secret);
  return NewServerBackend(storage_type::kAmazonS3, members, folders);
}

}  // namespace qv::test
