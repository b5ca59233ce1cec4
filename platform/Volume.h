// The file systems that hold paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// The real form of an existing path: absolute, every link in it resolved.
HRESULT RealPathOf(std::string_view path, std::string& real);

// The mount point of the file system that holds an existing path: the path's
// real form cut at the highest folder still on the same device.
HRESULT MountPointOf(std::string_view path, std::string& mountPoint);

// A 32-bit serial of the file system that holds the folder: its file-system id
// with the two halves combined by exclusive or. When that is 0, the same for
// the first entry found in the folder; E_FAIL when neither is other than 0.
HRESULT VolumeSerialOf(std::string_view folder, uint32_t& serial);

// The total size in bytes of the file system that holds the folder.
HRESULT VolumeSizeOf(std::string_view folder, uint64_t& bytes);

// The bytes an unprivileged writer may still put on the file system that
// holds the open file; none when it cannot be asked.
std::optional<uint64_t> FreeBytesOf(int fd);

// Writes out the buffers of the file system that holds the folder (syncfs).
// `reached` tells whether the folder could be opened at all.
HRESULT SyncVolumeOf(std::string_view folder, bool& reached);

}  // namespace qv
