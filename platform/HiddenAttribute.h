// The hidden attribute of an item, where its file system keeps one: the FAT
// attribute byte on vfat, the NTFS and SMB attribute words in their extended
// attributes. A name beginning with "." is an ordinary name on Linux.
#pragma once

#include <string>

namespace qv {

enum class HiddenStore { kNone, kFatAttributes, kNtfsAttributes, kSmbAttributes };

// Where the file system of the open folder keeps the attribute.
HiddenStore HiddenStoreOf(int folderFd);
// Whether the folder's file system may keep the attribute, asked without
// opening the folder; true when that cannot be told by its path.
bool MayKeepHiddenAttribute(const std::string& folder);

// Whether the entry `name` of the open folder carries the hidden attribute.
// Only files and folders are asked: opening anything else may block.
bool IsHiddenEntry(HiddenStore store, int folderFd, const std::string& name);

}  // namespace qv
