// Listing a folder as find records, without following links.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/FindData.h"
#include "platform/HiddenAttribute.h"

namespace qv {

// The record of one path, the path itself when it is a link. Files, folders
// and links only: anything else answers ERROR_NOT_SUPPORTED.
HRESULT DescribePath(const std::string& path, FindData& found);
// The record of an entry named `name` from its status; whether it is hidden
// is its file system's to tell (HiddenAttribute.h).
void FillFindData(const struct stat& info, std::string name, bool hidden, FindData& found);

// The entries of one folder. Links are listed as files with the reparse-point
// attribute and never entered. FIFOs, sockets, devices, names that are not
// valid UTF-8 and names with characters the state file cannot hold (control
// bytes) are left out; each is noted in Skipped(), its name's bad bytes
// written as \xNN.
class FolderScan {
 public:
  FolderScan() = default;
  ~FolderScan();
  FolderScan(const FolderScan&) = delete;
  FolderScan& operator=(const FolderScan&) = delete;

  HRESULT Open(const std::string& folder);
  // The next entry, "." and ".." aside; S_FALSE at the end.
  HRESULT Next(FindData& found);
  // What was left out since the last TakeSkipped, one text each, its name
  // shown as PrintableText shows it.
  std::vector<std::string> TakeSkipped() { return std::move(skipped_); }

 private:
  DIR* folder_ = nullptr;
  HiddenStore hiddenStore_ = HiddenStore::kNone;
  std::vector<std::string> skipped_;
};

// The Windows attribute word of a Unix mode: folder, link (as a reparse
// point), read-only without the owner's write bit, else normal. Hidden comes
// only from a file system that keeps it (HiddenAttribute.h).
uint32_t AttributeWordOf(uint32_t mode);

}  // namespace qv
