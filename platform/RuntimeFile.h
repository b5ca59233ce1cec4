// Files that live as long as the processes that use them: lock files and the
// shared block of the single-instance rule. They are opened with care, since
// a folder shared with other users could hold a planted link.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"

namespace qv {

// Opens, creating it with mode 0600, a file only this user may use; an
// existing file's mode is made 0600. A link, anything but a regular file and
// another user's file are refused with "access denied".
HRESULT OpenPrivateRuntimeFile(const std::string& path, FileHandle& handle);

// Opens, creating it readable by every user, a lock file that the users of
// the machine share; it is only read. Links and anything but a regular file
// are refused with "access denied".
HRESULT OpenCommonLockFile(const std::string& path, FileHandle& handle);

}  // namespace qv
