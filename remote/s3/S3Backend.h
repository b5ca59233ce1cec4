// A folder in an S3 bucket (type 7, "s3"): the location's first leg names
// the bucket, its region out of the fixed table, the access key pair and the
// storage options; the legs below it are the folders under the bucket's root.
#pragma once

#include <string>

#include "net/s3/S3Engine.h"
#include "remote/RemoteBackend.h"

namespace qv {

// The region of a "RegionLocation": the name the client signs for (empty
// for the default region) and the domain of its partition. False for an
// index outside the table.
bool S3RegionOf(uint64_t index, std::string& region, std::string& domain);

// Shown as "http(s)://bucket.s3[.region].domain/folders".
class CSyncRootS3SystemPathAttribute final : public CSyncRootCmnSystemPathAttribute {
 public:
  int32_t CreateFullPath() override;
};

class CSyncAmazonS3PhysicalSystem
    : public CSyncRemoteClientSystem<CS3Engine, CSyncRootS3SystemPathAttribute> {
 public:
  CSyncAmazonS3PhysicalSystem() : CSyncRemoteClientSystem(7, "s3", "CSyncAmazonS3PhysicalSystem") {}

 protected:
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  // Connects and makes sure the bucket exists.
  bool StartClient(std::string& serverText) override;
};

}  // namespace qv
