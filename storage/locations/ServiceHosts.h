// The hosts of the storage services reached over http and https: what a
// location text is recognised by (its domain) and the host its device leg
// names. The legs and the location parser read this one table, so a text a
// leg writes is one the parser gives back to the same leg.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "storage/locations/LegKinds.h"

namespace qv::hosts {

// The shown host of a server leg that has none yet.
inline constexpr std::string_view kPlaceholderHost = "server.example";

// Every S3 endpoint ends in the standard domain, those in China in the China
// domain, which begins with the standard one.
inline constexpr std::string_view kS3Domain = "amazonaws.com";
inline constexpr std::string_view kS3ChinaDomain = "amazonaws.com.cn";
// An Azure blob endpoint is the account, ".", and this suffix.
inline constexpr std::string_view kAzureBlobSuffix = "blob.core.windows.net";

struct Service {
  int32_t legKind;
  // What a location text is searched for, letter case counting.
  std::string_view domain;
  // The host the leg's text names.
  std::string_view host;
};

// The services whose texts the parser tells apart, in the order it searches
// them: the Box domain is part of the Dropbox host, so Dropbox comes first.
inline constexpr std::array<Service, 7> kRecognisedServices{{
    {leg::kAmazonS3, kS3Domain, kS3Domain},
    {leg::kTolbrane, "online.tolbrane.net", "online.tolbrane.net"},
    {leg::kGoogleDocs, "www.googleapis.com", "www.googleapis.com"},
    {leg::kWindowsAzure, kAzureBlobSuffix, kAzureBlobSuffix},
    {leg::kSkyDrive, "api.onedrive.com", "api.onedrive.com"},
    {leg::kDropbox, "api.dropbox.com", "api.dropbox.com"},
    {leg::kBoxStorage, "box.com", "api.box.com"},
}};

// The parser makes each recognised service's text its storage's device leg.
constexpr bool EveryServiceHasItsLeg() {
  for (const Service& service : kRecognisedServices) {
    const StorageDescriptor* kind = StorageOfLegKind(service.legKind);
    if (!kind || kind->legClass.empty()) return false;
  }
  return true;
}
static_assert(EveryServiceHasItsLeg());

// Services whose legs come only from stored settings.
inline constexpr std::array<Service, 3> kStoredOnlyServices{{
    {leg::kAmazonCloudDrive, "drive.amazonaws.com", "drive.amazonaws.com"},
    {leg::kGoogleCloudStorage, "storage.googleapis.com", "storage.googleapis.com"},
    {leg::kIKeepInCloud, "ikeepincloud.com", "ikeepincloud.com"},
}};

// The host of the leg kind's service; empty for a kind that has none.
constexpr std::string_view HostOf(int32_t legKind) {
  for (const Service& service : kRecognisedServices)
    if (service.legKind == legKind) return service.host;
  for (const Service& service : kStoredOnlyServices)
    if (service.legKind == legKind) return service.host;
  return {};
}

}  // namespace qv::hosts
