// One descriptor per kind of storage a location can name: the two numbers a
// profile stores of it (the explicit type code its backend answers and the
// leg kind of its device leg, which differ for some kinds and never change),
// the names it is shown and labelled by, the classes of its device leg and
// its wizard, and its traits. Every table of storage kinds reads these: the
// backend factory's codes, the kinds' types, the administrator's keywords,
// the wizards and default legs, the location panel's list. A new backend is a
// descriptor here, its folder and the one line that registers it there.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv {

enum StorageTrait : uint32_t {
  // A local, removable or network drive, together "local" to the administrator.
  kStorageDrive = 1u << 0,
  // Reached over a network: ranked below local folders as a winner, and
  // browsed through the program's own dialog.
  kStorageOnServer = 1u << 1,
  // Read, shown and saved, but no backend opens it.
  kStorageNeverOpens = 1u << 2,
  // Items go by the service's identifiers, not by their paths.
  kStorageItemsById = 1u << 3,
  // Its location panel signs a user up with the service.
  kStorageSignsUp = 1u << 4,
};

struct StorageDescriptor {
  int32_t type = 0;             // as GetExplicitType answers it
  int32_t legKind = 0;          // of its device leg; 0 for a kind without a leg of its own
  std::string_view name{};      // in the location panel's list; empty where it is not offered
  std::string_view tag{};       // what its backend's error labels begin with ("onedrive")
  std::string_view keyword{};   // the administrator's word for it; empty for none
  std::string_view legClass{};  // the class key of the device leg a new location gets
  std::string_view wizard{};    // the class key of its location wizard
  uint32_t traits = 0;

  constexpr bool Has(StorageTrait trait) const { return (traits & trait) != 0; }
};

namespace storages {

// In the location panel's order, then the kinds it does not offer.
inline constexpr StorageDescriptor kFixedDrive{.type = 1,
                                               .legKind = 3,
                                               .name = "Local folder",
                                               .tag = "lfs",
                                               .keyword = "local",
                                               .legClass = "C_CDriveLetterLegNoCase",
                                               .wizard = "C_CWindowsBasedPathWizard",
                                               .traits = kStorageDrive};
inline constexpr StorageDescriptor kLocalArchive{.type = 10,
                                                 .legKind = 10,
                                                 .name = "ZIP archive",
                                                 .keyword = "zip",
                                                 .legClass = "C_CLocalArchiveLeg",
                                                 .wizard = "C_CPathLocalArchiveWizard"};
inline constexpr StorageDescriptor kFTP{.type = 4,
                                        .legKind = 4,
                                        .name = "FTP",
                                        .tag = "ftp",
                                        .keyword = "ftp",
                                        .legClass = "C_CFTPLeg",
                                        .wizard = "C_CPathFTPWizard",
                                        .traits = kStorageOnServer};
inline constexpr StorageDescriptor kSFTP{.type = 5,
                                         .legKind = 5,
                                         .name = "SFTP",
                                         .tag = "sftp",
                                         .keyword = "sftp",
                                         .legClass = "C_CSFTPLeg",
                                         .wizard = "C_CPathSFTPWizard",
                                         .traits = kStorageOnServer};
inline constexpr StorageDescriptor kWebDAV{.type = 6,
                                           .legKind = 8,
                                           .name = "WebDAV",
                                           .tag = "dav",
                                           .keyword = "dav",
                                           .legClass = "C_CWebDAVLeg",
                                           .wizard = "C_CPathWebDAVWizard",
                                           .traits = kStorageOnServer};
inline constexpr StorageDescriptor kAmazonS3{.type = 7,
                                             .legKind = 6,
                                             .name = "Amazon S3",
                                             .tag = "s3",
                                             .keyword = "amazon_s3",
                                             .legClass = "C_CAmazonS3Leg",
                                             .wizard = "C_CPathAmazonS3Wizard",
                                             .traits = kStorageOnServer};
inline constexpr StorageDescriptor kAzure{.type = 12,
                                          .legKind = 12,
                                          .name = "Azure Blob Storage",
                                          .tag = "azure",
                                          .keyword = "microsoft_azure",
                                          .legClass = "C_CWindowsAzureLeg",
                                          .wizard = "C_CPathWindowsAzureWizard",
                                          .traits = kStorageOnServer};
inline constexpr StorageDescriptor kOneDrive{.type = 13,
                                             .legKind = 13,
                                             .name = "OneDrive",
                                             .tag = "onedrive",
                                             .keyword = "microsoft_onedrive",
                                             .legClass = "C_CSkyDriveLeg",
                                             .wizard = "C_CPathSkyDriveWizard",
                                             .traits = kStorageOnServer};
inline constexpr StorageDescriptor kDropbox{.type = 14,
                                            .legKind = 15,
                                            .name = "Dropbox",
                                            .tag = "drb",
                                            .keyword = "dropbox",
                                            .legClass = "C_CDropboxLeg",
                                            .wizard = "C_CPathDropboxWizard",
                                            .traits = kStorageOnServer};
inline constexpr StorageDescriptor kGoogleDrive{.type = 11,
                                                .legKind = 11,
                                                .name = "Google Drive",
                                                .tag = "gdrive",
                                                .keyword = "google_drive",
                                                .legClass = "C_CGoogleDocsLeg",
                                                .wizard = "C_CPathGoogleDocsWizard",
                                                .traits = kStorageOnServer | kStorageItemsById};
inline constexpr StorageDescriptor kBox{.type = 17,
                                        .legKind = 18,
                                        .name = "Box",
                                        .tag = "box",
                                        .keyword = "box",
                                        .legClass = "C_CBoxStorageLeg",
                                        .wizard = "C_CPathBoxStorageWizard",
                                        .traits = kStorageOnServer | kStorageItemsById};
inline constexpr StorageDescriptor kTolbrane{.type = 8,
                                             .legKind = 7,
                                             .name = "Online backup",
                                             .tag = "tbx",
                                             .keyword = "ombrixcloud",
                                             .legClass = "C_CTolbraneLeg",
                                             .wizard = "C_CPathTolbraneWizard",
                                             .traits = kStorageOnServer | kStorageSignsUp};
inline constexpr StorageDescriptor kCorvanel{.type = 18,
                                             .legKind = 19,
                                             .name = "Storage server",
                                             .tag = "cv",
                                             .keyword = "cv",
                                             .legClass = "C_CCorvanelStorageLeg",
                                             .wizard = "C_CPathCorvanelStorageWizard",
                                             .traits = kStorageOnServer};
// The drives the drive manager tells from a fixed one by their mount.
inline constexpr StorageDescriptor kRemovableDrive{
    .type = 2, .tag = "rfs", .traits = kStorageDrive};
inline constexpr StorageDescriptor kNetworkDrive{.type = 3, .tag = "nfs", .traits = kStorageDrive};
inline constexpr StorageDescriptor kMobileDevice{
    .type = 9, .legKind = 9, .keyword = "wm", .traits = kStorageNeverOpens};
// Its locations were the service's WebDAV folders.
inline constexpr StorageDescriptor kIKeepInCloud{
    .type = 6, .legKind = 14, .traits = kStorageNeverOpens};
inline constexpr StorageDescriptor kAmazonCloudDrive{
    .type = 15, .legKind = 16, .keyword = "amazon_cloud_drive", .traits = kStorageNeverOpens};
inline constexpr StorageDescriptor kGoogleCloudStorage{
    .type = 16, .legKind = 17, .keyword = "google_cloud_storage", .traits = kStorageNeverOpens};

inline constexpr std::array<const StorageDescriptor*, 19> kAll{&kFixedDrive,
                                                               &kLocalArchive,
                                                               &kFTP,
                                                               &kSFTP,
                                                               &kWebDAV,
                                                               &kAmazonS3,
                                                               &kAzure,
                                                               &kOneDrive,
                                                               &kDropbox,
                                                               &kGoogleDrive,
                                                               &kBox,
                                                               &kTolbrane,
                                                               &kCorvanel,
                                                               &kRemovableDrive,
                                                               &kNetworkDrive,
                                                               &kMobileDevice,
                                                               &kIKeepInCloud,
                                                               &kAmazonCloudDrive,
                                                               &kGoogleCloudStorage};

}  // namespace storages

// The descriptor whose device leg is of the kind; null for none.
constexpr const StorageDescriptor* StorageOfLegKind(int32_t legKind) {
  if (legKind == 0) return nullptr;
  for (const StorageDescriptor* kind : storages::kAll)
    if (kind->legKind == legKind) return kind;
  return nullptr;
}

// The descriptor of the backend that answers the type; null for none.
constexpr const StorageDescriptor* StorageOfType(int32_t type) {
  for (const StorageDescriptor* kind : storages::kAll)
    if (kind->type == type && !kind->Has(kStorageNeverOpens)) return kind;
  return nullptr;
}

// Whether the type is one of a drive's.
constexpr bool IsDriveType(int32_t type) {
  const StorageDescriptor* kind = StorageOfType(type);
  return kind && kind->Has(kStorageDrive);
}

// The largest type code of a descriptor.
constexpr int32_t LastStorageType() {
  int32_t last = 0;
  for (const StorageDescriptor* kind : storages::kAll)
    if (kind->type > last) last = kind->type;
  return last;
}

// Profiles keep both numbers: no two kinds have the same leg kind, nor two
// backends the same type.
constexpr bool StorageNumbersAreDistinct() {
  for (size_t i = 0; i < storages::kAll.size(); ++i)
    for (size_t j = i + 1; j < storages::kAll.size(); ++j) {
      const StorageDescriptor& one = *storages::kAll[i];
      const StorageDescriptor& other = *storages::kAll[j];
      if (one.legKind != 0 && one.legKind == other.legKind) return false;
      if (one.type == other.type && !one.Has(kStorageNeverOpens) && !other.Has(kStorageNeverOpens))
        return false;
    }
  return true;
}
static_assert(StorageNumbersAreDistinct());

}  // namespace qv
