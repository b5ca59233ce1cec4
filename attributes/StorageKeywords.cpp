/*
 * Turns an administrator's keyword into a mask of storage types by searching the descriptors for
 * an exact match.
 */
#include "attributes/StorageKeywords.h"

#include <algorithm>

#include "attributes/StorageDescriptors.h"

namespace qv {
namespace {

// One bit per type; the drives' word stands for every drive type.
uint32_t MaskOf(const StorageDescriptor& kind) {
  // "dropbox", type 14, gives 0x4000; "local" gathers types 1, 2 and 3 into 0xE. Types must stay
  // below 32 to fit the mask.
  if (!kind.Has(kStorageDrive)) return 1u << kind.type;
  uint32_t drives = 0;
  for (const StorageDescriptor* other : storages::kAll)
    if (other->Has(kStorageDrive)) drives |= 1u << other->type;
  return drives;
}

bool SameUnits(std::u16string_view text, std::string_view keyword) {
  // Given both ends, std::equal also compares lengths, so a mere prefix of a keyword fails.
  return std::equal(
      text.begin(), text.end(), keyword.begin(), keyword.end(),
      [](char16_t unit, char letter) { return unit == static_cast<unsigned char>(letter); });
}

}  // namespace

uint32_t GetStorageKindMaskByKeyword(std::u16string_view text) {
  // Kinds without a keyword are skipped, or an empty text would match them.
  for (const StorageDescriptor* kind : storages::kAll)
    if (!kind->keyword.empty() && SameUnits(text, kind->keyword)) return MaskOf(*kind);
  return 0;
}

}  // namespace qv
