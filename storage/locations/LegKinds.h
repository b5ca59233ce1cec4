// The numbers that name a leg's class (its leg kind) and the kind of storage a
// location is on (its device kind). The two agree except for the drive-letter
// and server-name legs, whose device kinds are their own. The device legs'
// kinds are their storages' (attributes/StorageDescriptors.h).
#pragma once

#include <cstdint>

#include "attributes/StorageDescriptors.h"

namespace qv::leg {

inline constexpr int32_t kEmpty = 1;
inline constexpr int32_t kStartUpDrive = 2;
inline constexpr int32_t kWindowsDrive = storages::kFixedDrive.legKind;
inline constexpr int32_t kFTP = storages::kFTP.legKind;
inline constexpr int32_t kSFTP = storages::kSFTP.legKind;
inline constexpr int32_t kAmazonS3 = storages::kAmazonS3.legKind;
inline constexpr int32_t kTolbrane = storages::kTolbrane.legKind;
inline constexpr int32_t kWebDAV = storages::kWebDAV.legKind;
inline constexpr int32_t kActiveSync = storages::kMobileDevice.legKind;
inline constexpr int32_t kLocalArchive = storages::kLocalArchive.legKind;
inline constexpr int32_t kGoogleDocs = storages::kGoogleDrive.legKind;
inline constexpr int32_t kWindowsAzure = storages::kAzure.legKind;
inline constexpr int32_t kSkyDrive = storages::kOneDrive.legKind;
inline constexpr int32_t kIKeepInCloud = storages::kIKeepInCloud.legKind;
inline constexpr int32_t kDropbox = storages::kDropbox.legKind;
inline constexpr int32_t kAmazonCloudDrive = storages::kAmazonCloudDrive.legKind;
inline constexpr int32_t kGoogleCloudStorage = storages::kGoogleCloudStorage.legKind;
inline constexpr int32_t kBoxStorage = storages::kBox.legKind;
inline constexpr int32_t kCorvanelStorage = storages::kCorvanel.legKind;
inline constexpr int32_t kDriveLetter = 21;  // device kind only
inline constexpr int32_t kServerName = 22;   // device kind only
inline constexpr int32_t kSharepoint = 23;
inline constexpr int32_t kFileOrFolderName = 24;
inline constexpr int32_t kSystemVariable = 25;
inline constexpr int32_t kShellVariable = 26;
inline constexpr int32_t kCurrentDate = 27;
inline constexpr int32_t kCurrentTime = 28;
inline constexpr int32_t kCurrentDateTime = 29;
inline constexpr int32_t kCurrentDay = 30;
inline constexpr int32_t kCurrentMonth = 31;
inline constexpr int32_t kCurrentYear = 32;
inline constexpr int32_t kUnparsedPath = 37;
inline constexpr int32_t kCombinedPath = 38;

}  // namespace qv::leg
