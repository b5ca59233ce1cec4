#include "attributes/StorageKeywords.h"

#include <algorithm>

namespace qv {
namespace {

struct StorageKeyword {
  std::string_view keyword;
  uint32_t mask;
};

constexpr StorageKeyword kStorageKeywords[] = {
    {"local", 0xE},
    {"ftp", 1u << 4},
    {"sftp", 1u << 5},
    {"dav", 1u << 6},
    {"amazon_s3", 1u << 7},
    {"ombrixcloud", 1u << 8},
    {"wm", 1u << 9},
    {"zip", 1u << 10},
    {"google_drive", 1u << 11},
    {"microsoft_azure", 1u << 12},
    {"microsoft_onedrive", 1u << 13},
    {"dropbox", 1u << 14},
    {"amazon_cloud_drive", 1u << 15},
    {"google_cloud_storage", 1u << 16},
    {"box", 1u << 17},
    {"cv", 1u << 18},
};

bool SameUnits(std::u16string_view text, std::string_view keyword) {
  return std::equal(
      text.begin(), text.end(), keyword.begin(), keyword.end(),
      [](char16_t unit, char letter) { return unit == static_cast<unsigned char>(letter); });
}

}  // namespace

uint32_t GetStorageKindMaskByKeyword(std::u16string_view text) {
  for (const StorageKeyword& entry : kStorageKeywords)
    if (SameUnits(text, entry.keyword)) return entry.mask;
  return 0;
}

}  // namespace qv
