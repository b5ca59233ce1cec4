// The numbers that name a leg's class (its leg kind) and the kind of storage a
// location is on (its device kind). The two agree except for the drive-letter
// and server-name legs, whose device kinds are their own.
#pragma once

#include <cstdint>

namespace qv::leg {

inline constexpr int32_t kEmpty = 1;
inline constexpr int32_t kStartUpDrive = 2;
inline constexpr int32_t kWindowsDrive = 3;
inline constexpr int32_t kFTP = 4;
inline constexpr int32_t kSFTP = 5;
inline constexpr int32_t kAmazonS3 = 6;
inline constexpr int32_t kTolbrane = 7;
inline constexpr int32_t kWebDAV = 8;
inline constexpr int32_t kActiveSync = 9;
inline constexpr int32_t kLocalArchive = 10;
inline constexpr int32_t kGoogleDocs = 11;
inline constexpr int32_t kWindowsAzure = 12;
inline constexpr int32_t kSkyDrive = 13;
inline constexpr int32_t kIKeepInCloud = 14;
inline constexpr int32_t kDropbox = 15;
inline constexpr int32_t kAmazonCloudDrive = 16;
inline constexpr int32_t kGoogleCloudStorage = 17;
inline constexpr int32_t kBoxStorage = 18;
inline constexpr int32_t kCorvanelStorage = 19;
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
