#include "storage/locations/CloudLegs.h"

#include "framework/values/StringObjects.h"

void CAmazonS3Leg::PostConstruct() {
  WithSecurityLayer::PostConstruct();
  BucketName = NewStringObject(kDefaultBucketName);
}

void CGoogleCloudStorageLeg::PostConstruct() {
  WithOAuthTokens::PostConstruct();
  BucketName = NewStringObject(kDefaultBucketName);
}
