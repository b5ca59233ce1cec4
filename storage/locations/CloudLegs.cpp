/*
 * Converts cloud storage locations between their members and a URL-like text, and tells whether
 * the needed members are filled. GetAsString builds the text; ParseFromString first cuts off the
 * server part and hands back the folders behind it in remainder. S3 keeps bucket and region in the
 * host name, Azure keeps the account there and the container as first folder, and Google Cloud
 * Storage keeps the bucket as first folder. The other services have one fixed host each, which
 * must match exactly. Parsers for legs with variable members also record in ownDefined which
 * members they handled.
 */
#include "storage/locations/CloudLegs.h"

#include "platform/Format.h"
#include "platform/Text.h"
#include "storage/locations/DevicePart.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace device = qv::device;
namespace hosts = qv::hosts;

namespace {

// Any non-zero mode counts as https, although the parser itself stores only 0 or 1.
const char* SchemeOfMode(uint32_t securityMode) { return securityMode != 0 ? "https" : "http"; }

// "http" gives 0 and "https" 1, recorded at once; any other scheme fails.
bool ReadSecurityMode(std::string_view text, uint32_t& securityMode, CUnivList* ownDefined) {
  std::string_view scheme;
  if (!device::SchemeOf(text, scheme) || (scheme != "http" && scheme != "https")) return false;
  // The mode is stored before the caller looks at the server, so it stays changed even if the rest
  // of the text is then refused.
  securityMode = scheme == "https" ? 1 : 0;
  RecordDefinedMember(ownDefined, ::SecurityMode);
  return true;
}

std::string HttpsOf(int32_t legKind) { return "https://" + std::string(hosts::HostOf(legKind)); }

}  // namespace

// S3

void CAmazonS3Leg::PostConstruct() {
  // The base runs first, so nothing it sets can replace the defaults below.
  RemoteDeviceLeg::PostConstruct();
  SetMemberText(BucketName, kDefaultBucketName);
  RegionLocation = 0;
}

const LegAttributeNames& CAmazonS3Leg::GetAttributeNameTable() const {
  // Built once, on the first call, and shared by all legs of this class, hence no values of a
  // single leg may go in here.
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::BucketName, "s3_bucket"},
                                        {::RegionLocation, "s3_location"},
                                        {::AccessKeyID, "s3_access_key"},
                                        {::SecretAccessKeyID, "s3_secret_key"},
                                        {::SecurityMode, "security_mode"},
                                        {::InheritACLsState, "s3_acl"},
                                        {::StorageType, "s3_storage"},
                                        {::ServerSideEncryption, "s3_sse"}});
  return names;
}

namespace {

// The numbers are positions in kS3RegionLabels, so reordering that table means changing them too.
bool IsChinaRegion(uint32_t region) { return region == 13 || region == 14; }

}  // namespace

bool CAmazonS3Leg::GetAsString(std::string& text) {
  // The region is used as an index below; one outside the table fails here and leaves text
  // untouched.
  if (RegionLocation >= kS3RegionLabels.size()) return false;
  const std::string bucket = MemberText(BucketName);
  const std::string_view domain =
      IsChinaRegion(RegionLocation) ? hosts::kS3ChinaDomain : hosts::kS3Domain;
  // The domain is a string_view, which need not end in a null character, so it is copied for the
  // "%s"; the temporary copy lives until the call is done.
  text = qv::Format("%s://%s.%s.%s", SchemeOfMode(SecurityMode),
                    bucket.empty() ? kDefaultBucketName : bucket.c_str(),
                    kS3RegionLabels[RegionLocation], std::string(domain).c_str());
  return true;
}

bool CAmazonS3Leg::GetAsStringWithoutPrefix(std::string& text) {
  text = hosts::kS3Domain;
  return true;
}

// The bucket has to be set here, although the text form would fill in the default for an empty
// one. A new leg already has that default from PostConstruct.
bool CAmazonS3Leg::IsAttributesDefine() {
  return RegionLocation < kS3RegionLabels.size() && !MemberText(BucketName).empty() &&
         !MemberText(AccessKeyID).empty() && !MemberText(SecretAccessKeyID).empty();
}

// The China domain begins with the standard one, so one search finds both.
bool CAmazonS3Leg::ParseFromString(std::string_view text, CUnivList*, CUnivList*,
                                   CUnivList* ownDefined, std::string& remainder) {
  std::string_view server;
  if (!ReadSecurityMode(text, SecurityMode, ownDefined) ||
      !device::SplitServerPart(text, server, remainder))
    return false;
  const size_t domain = server.find(hosts::kS3Domain);
  // Position 0 is refused before server[domain - 1] is read, and the dot makes sure the domain
  // starts at a label boundary rather than in the middle of a longer name.
  if (domain == std::string_view::npos || domain == 0 || server[domain - 1] != '.') return false;
  // If "b.s3-x." stands before the domain, domain is 7 and name becomes "b.s3-x". Lower case is
  // needed for comparing with the labels, and the bucket is stored in lower case as well.
  const std::string name = qv::AsciiLower(server.substr(0, domain - 1));
  // The last ".s3" is taken, so a bucket that contains one stays whole: "a.s3b.s3-x" splits into
  // "a.s3b" and "s3-x". A host without a bucket and dot before the region label is refused.
  const size_t dot = name.rfind(".s3");
  if (dot == std::string::npos) return false;
  const std::string label = name.substr(dot + 1);
  for (uint32_t region = 0; region < kS3RegionLabels.size(); ++region) {
    // The whole label must be equal, so a label that is only the beginning of another cannot match
    // it.
    if (label != kS3RegionLabels[region]) continue;
    RegionLocation = region;
    RecordDefinedMember(ownDefined, ::RegionLocation);
    SetMemberText(BucketName, name.substr(0, dot));
    RecordDefinedMember(ownDefined, ::BucketName);
    return true;
  }
  // An unknown region label ends here with the leg's region and bucket as they were.
  return false;
}

// Fixed hosts

template <int32_t Kind, bool kSchemeMatters>
bool FixedHostLeg<Kind, kSchemeMatters>::GetAsString(std::string& text) {
  text = HttpsOf(Kind);
  return true;
}

template <int32_t Kind, bool kSchemeMatters>
bool FixedHostLeg<Kind, kSchemeMatters>::GetAsStringWithoutPrefix(std::string& text) {
  text = hosts::HostOf(Kind);
  return true;
}

template <int32_t Kind, bool kSchemeMatters>
bool FixedHostLeg<Kind, kSchemeMatters>::ParseFromString(std::string_view text, CUnivList*,
                                                         CUnivList*, CUnivList*,
                                                         std::string& remainder) {
  std::string_view scheme;
  // With kSchemeMatters only http and https pass; without it the scheme is not checked here at
  // all. An accepted "http" is not remembered, since GetAsString writes https for these legs.
  if (kSchemeMatters &&
      (!device::SchemeOf(text, scheme) || (scheme != "http" && scheme != "https")))
    return false;
  std::string_view server;
  // The server view is filled by SplitServerPart, so the split must stand before the comparison.
  return device::SplitServerPart(text, server, remainder) && server == hosts::HostOf(Kind);
}

template <int32_t Kind, bool kSchemeMatters>
bool FixedHostLeg<Kind, kSchemeMatters>::HasTokens() const {
  // One token alone is not enough; both must be present.
  return !MemberText(AccessToken).empty() && !MemberText(RefreshToken).empty();
}

// The member templates are defined in this source file, so other sources can link only to the
// instances listed here. A further fixed-host service needs its own line.
template class FixedHostLeg<qv::leg::kGoogleDocs, true>;
template class FixedHostLeg<qv::leg::kSkyDrive, false>;
template class FixedHostLeg<qv::leg::kDropbox, false>;
template class FixedHostLeg<qv::leg::kAmazonCloudDrive, false>;
template class FixedHostLeg<qv::leg::kBoxStorage, true>;

const LegAttributeNames& CGoogleDocsLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::AccessToken, "gdrive_oauth"},
                                        {::DocConvertFormat, "gdrive_format_doc"},
                                        {::SpreadSheetConvertFormat, "gdrive_format_sheet"},
                                        {::PresentationConvertFormat, "gdrive_format_present"},
                                        {::ConvertToGDocsFormat, "gdrive_convert_mode"}});
  return names;
}

// This table and the three after it name the same member, AccessToken, but each service uses its
// own name for it, so the tokens of different services stay apart.
const LegAttributeNames& CSkyDriveLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::AccessToken, "onedrive_oauth"}});
  return names;
}

const LegAttributeNames& CDropboxLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::AccessToken, "dropbox_oauth"}});
  return names;
}

const LegAttributeNames& CAmazonCloudDriveLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::AccessToken, "acd_oauth"}});
  return names;
}

const LegAttributeNames& CBoxStorageLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::AccessToken, "box_oauth"}});
  return names;
}

// Azure

const LegAttributeNames& CWindowsAzureLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::Account, "azure_account"},
                                        {::SharedKey, "azure_shared_key"},
                                        {::Container, "azure_container"},
                                        {::SecurityMode, "security_mode"}});
  return names;
}

bool CWindowsAzureLeg::GetAsString(std::string& text) {
  const std::string account = MemberText(Account);
  const std::string container = MemberText(Container);
  text = std::string(SchemeOfMode(SecurityMode)) + "://";
  // The dot belongs to the account and the slash below to the container, so an empty member leaves
  // no stray separator: with both empty only scheme and suffix remain.
  if (!account.empty()) text += account + ".";
  text += hosts::kAzureBlobSuffix;
  if (!container.empty()) text += "/" + container;
  return true;
}

bool CWindowsAzureLeg::IsAttributesDefine() {
  return !MemberText(Account).empty() && !MemberText(SharedKey).empty() &&
         !MemberText(Container).empty();
}

// A host that is the suffix itself keeps the account the leg had.
bool CWindowsAzureLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*,
                                       CUnivList* ownDefined, std::string& remainder) {
  std::string_view server;
  if (!ReadSecurityMode(text, SecurityMode, ownDefined) ||
      !device::SplitServerPart(text, server, remainder))
    return false;
  // For "acc." before the suffix, suffix is 4 and the account becomes the first 3 characters,
  // "acc", without the dot. A host without the suffix empties the account.
  const size_t suffix = server.find(hosts::kAzureBlobSuffix);
  if (suffix == std::string_view::npos)
    SetMemberText(Account, "");
  else if (suffix > 0)
    SetMemberText(Account, server.substr(0, suffix - 1));
  RecordDefinedMember(ownDefined, ::Account);
  // Without folders the leg keeps the container it had; the member is recorded as defined in both
  // cases.
  if (!remainder.empty()) SetMemberText(Container, device::TakeFirstFolder(remainder));
  RecordDefinedMember(ownDefined, ::Container);
  return true;
}

// Google Cloud Storage

void CGoogleCloudStorageLeg::PostConstruct() {
  WithOAuthTokens::PostConstruct();
  SetMemberText(BucketName, kDefaultBucketName);
}

const LegAttributeNames& CGoogleCloudStorageLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::AccessToken, "gcs_oauth"},
                                        {::BucketName, "gcs_bucket"},
                                        {::ProjectID, "gcs_project"},
                                        {::SecurityMode, "security_mode"}});
  return names;
}

bool CGoogleCloudStorageLeg::GetAsString(std::string& text) {
  const std::string bucket = MemberText(BucketName);
  // Unlike S3, the bucket follows the host instead of being part of it, and an empty one is shown
  // as the default.
  text = qv::Format("%s://%s/%s", SchemeOfMode(SecurityMode),
                    std::string(hosts::HostOf(GetLegKind())).c_str(),
                    bucket.empty() ? kDefaultBucketName : bucket.c_str());
  return true;
}

bool CGoogleCloudStorageLeg::GetAsStringWithoutPrefix(std::string& text) {
  text = hosts::HostOf(GetLegKind());
  return true;
}

// A server part followed by a lone "\" leaves the bucket empty; the text
// form then shows the default bucket.
bool CGoogleCloudStorageLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*,
                                             CUnivList* ownDefined, std::string& remainder) {
  std::string_view server;
  if (!ReadSecurityMode(text, SecurityMode, ownDefined) ||
      !device::SplitServerPart(text, server, remainder))
    return false;
  const bool folderFollows =
      static_cast<size_t>(server.data() - text.data()) + server.size() < text.size();
  SetMemberText(BucketName, folderFollows ? "" : kDefaultBucketName);
  // Must come after the line above, whose value stands only when there is no folder name to take.
  if (!remainder.empty()) SetMemberText(BucketName, device::TakeFirstFolder(remainder));
  RecordDefinedMember(ownDefined, ::BucketName);
  // The host is compared last, so a text for another host returns false after the mode and bucket
  // have been set and recorded.
  return server == hosts::HostOf(GetLegKind());
}
