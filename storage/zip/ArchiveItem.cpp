/*
 * Derives an entry's leaf name from its path and prefers staged replacement values to stored ones.
 */
#include "storage/zip/ArchiveItem.h"

#include "storage/zip/ArchivePath.h"

namespace qv {

std::string_view CArchiveItem::GetName() const { return ArchiveLeafName(path_); }

const ArchiveItemValues& CArchiveItem::ValuesToWrite() const {
  return content_ && content_->replacement ? *content_->replacement : values_;
}

}  // namespace qv
