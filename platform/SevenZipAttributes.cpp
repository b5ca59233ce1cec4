/*
 * Converts entry attributes in both directions between the Windows word and the form that carries
 * a Unix mode.
 */
#include "platform/SevenZipAttributes.h"

#include <sys/stat.h>

#include "platform/FolderScan.h"

namespace qv::sevenzip {

uint32_t ZipAttributesOf(uint32_t windowsAttributes) {
  if (windowsAttributes & kUnixExtensionAttribute) return windowsAttributes;
  const bool folder = (windowsAttributes & kFileAttributeDirectory) != 0;
  uint32_t mode = folder ? S_IFDIR | 0755 : S_IFREG | 0644;
  // Read-only takes a file from 0644 to 0444 and a folder from 0755 to 0555.
  if (windowsAttributes & kFileAttributeReadOnly) mode &= ~uint32_t{0222};
  return (mode << 16) | kUnixExtensionAttribute | (windowsAttributes & 0xFFFF);
}

uint32_t WindowsAttributesOf(uint32_t zipAttributes) {
  const uint32_t mode = zipAttributes >> 16;
  if ((zipAttributes & kUnixExtensionAttribute) && mode != 0) {
    const uint32_t word = AttributeWordOf(mode);
    return zipAttributes & kFileAttributeDirectory ? word | kFileAttributeDirectory : word;
  }
  // The marker bit is no Windows attribute; a word left at 0 becomes the normal one.
  const uint32_t word = zipAttributes & 0xFFFF & ~kUnixExtensionAttribute;
  return word ? word : kFileAttributeNormal;
}

}  // namespace qv::sevenzip
