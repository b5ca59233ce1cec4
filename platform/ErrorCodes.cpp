/*
 * Translates errno values into Win32 codes and HRESULTs, and finds the message text for such
 * codes. An errno goes through the first table to a Win32 code, which is then wrapped as
 * 0x80070000 | code; the text lookup takes that wrapping off before it searches the second table.
 * Both tables are constant, so the calls share no changing state and need no order. A code added
 * to the first table needs an entry in the second, or its text comes back empty.
 */
#include "platform/ErrorCodes.h"

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

struct ErrnoMapping {
  int error;
  Win32Code code;
};

// Several errnos may share one code, so the translation cannot be reversed: EACCES, EPERM and
// EISDIR all become 5.
constexpr ErrnoMapping kErrnoMappings[] = {
    {0, 0},
    {ENOENT, 2},
    {ENOTDIR, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EISDIR, 5},
    {EBADF, 6},
    {ENOMEM, 8},
    {EXDEV, 17},
    {EROFS, 19},
    {ENODEV, 21},
    {ENOMEDIUM, 21},
    {EBUSY, 32},
    {ETXTBSY, 32},
    {ENOTSUP, 50},
    {ECONNRESET, 64},
    {EINVAL, 87},
    {EPIPE, 109},
    {ENOSPC, 112},
    {EDQUOT, 112},
    {ENOSYS, 120},
    {ENOTEMPTY, 145},
    {EEXIST, 183},
    {ENOEXEC, 193},
    {ENAMETOOLONG, 206},
    {EFBIG, 223},
    {EIO, 1117},
    {ECANCELED, 1223},
    {ECONNREFUSED, 1225},
    {ENETUNREACH, 1231},
    {EHOSTUNREACH, 1232},
    {ECONNABORTED, 1236},
    {ETIMEDOUT, 1460},
    {ELOOP, 1921},
};

struct CodeText {
  uint32_t code;
  const char* text;
};

constexpr CodeText kCodeTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {9, "The storage control block address is invalid."},
    {10, "The environment is incorrect."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {17, "The system cannot move the file to a different disk drive."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {32, "The process cannot access the file because it is being used by another process."},
    {50, "The request is not supported."},
    {64, "The specified network name is no longer available."},
    {86, "The specified network password is not correct."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {145, "The directory is not empty."},
    {183, "Cannot create a file when that file already exists."},
    {193, "The file is not a valid application."},
    {206, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1223, "The operation was canceled by the user."},
    {1225, "The remote computer refused the network connection."},
    {1231, "The network location cannot be reached."},
    {1232, "The remote system is not reachable by the transport."},
    {1236, "The network connection was aborted by the local system."},
    {1460, "This operation returned because the timeout period expired."},
    {1921, "The name of the file cannot be resolved by the system."},
};

constexpr uint32_t kWin32Facility = 0x80070000;

}  // namespace

Win32Code Win32ErrorFromErrno(int error) {
  for (const auto& mapping : kErrnoMappings)
    if (mapping.error == error) return mapping.code;
  // No entry matched, so the errno is kept under the flag: EINTR, 4 on Linux, becomes 0x20000004.
  return kErrnoCodeFlag | static_cast<uint32_t>(error);
}

bool MeansMissingFileOrDevice(HRESULT result) {
  // The mask lets a plain code and its HRESULT match alike: 2 and 0x80070002 both give 2.
  switch (static_cast<uint32_t>(result) & 0xFFFF) {
    case 1:
    case 2:
    case 3:
    case 53:
    case 54:
    case 55:
      return true;
    default:
      return false;
  }
}

HRESULT HResultFromWin32(Win32Code code) {
  // The signed cast turns values with the top bit set negative, so an HRESULT is not wrapped
  // twice; 5 stays positive and becomes 0x80070005.
  if (static_cast<HRESULT>(code) <= 0) return static_cast<HRESULT>(code);
  return static_cast<HRESULT>(kWin32Facility | (code & 0xFFFF));
}

HRESULT HResultFromErrno(int error) {
  // The table maps 0 to 0, which is S_OK, so without this a failure that left no errno would pass
  // as success.
  if (error == 0) return E_FAIL;
  return HResultFromWin32(Win32ErrorFromErrno(error));
}

std::string SystemErrorText(uint32_t code) {
  if (code == static_cast<uint32_t>(E_FAIL)) return "Unspecified error";
  if ((code & 0xFFFF0000) == kWin32Facility) code &= 0xFFFF;
  if ((code & 0xFFFF0000) == kErrnoCodeFlag) {
    char buffer[256];
    // The GNU strerror_r may return a static string and leave the buffer untouched, so its return
    // value is used; the std::string copies it before the buffer goes away.
    return strerror_r(static_cast<int>(code & ~kErrnoCodeFlag), buffer, sizeof buffer);
  }
  for (const auto& entry : kCodeTexts)
    if (entry.code == code) return entry.text;
  return {};
}

}  // namespace qv
