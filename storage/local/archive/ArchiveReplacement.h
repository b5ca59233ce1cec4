// Replacing an archive file as a whole, safely: the new archive is written to
// a file of its own beside the old one (on the same volume), flushed, and
// renamed over it, so the old archive stays whole and usable until the
// rename succeeded. Other programs cannot be kept from writing the old file
// meanwhile: its identity, noted when it was read, is checked first.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"

namespace qv {

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file now; a missing file (or folder above it) is an
// identity too, and no failure.
HRESULT NoteFileIdentity(const std::string& path, FileIdentity& identity);

// A new empty file (0600) in the target's folder, never an existing name nor
// followed through a link.
HRESULT CreateSiblingTempFile(const std::string& target, std::string& temp);

// Flushes the written temporary file, gives it the target's permission bits
// when there is a target, renames it over the target and flushes the folder.
// On failure the target is as it was and the temporary file is left to the
// caller.
HRESULT ReplaceWithFile(const std::string& temp, const std::string& target);

}  // namespace qv
