/*
 * Translates errno values to Win32 codes and HRESULTs, and finds message texts by going back to an
 * errno and asking the C library. One table serves both directions, so the order of its rows
 * matters.
 */
#include "platform/SysErrors.h"

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

struct ErrnoCode {
  int error;
  Win32Code code;
};

// For codes shared by several errnos, the first row gives the message.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, 2},        {ENOTDIR, 3},      {EMFILE, 4},        {ENFILE, 4},
    {EACCES, 5},        {EPERM, 5},        {EBADF, 6},         {ENOMEM, 8},
    {EXDEV, 17},        {EROFS, 19},       {EBUSY, 32},        {ETXTBSY, 32},
    {EOPNOTSUPP, 50},   {EINVAL, 87},      {ENOSPC, 112},      {ENOTEMPTY, 145},
    {EEXIST, 183},      {ENOEXEC, 193},    {ENAMETOOLONG, 206}, {EIO, 1117},
    {ELOOP, 1921},
};

// Marks a Win32 code that carries a bare errno in its low 16 bits: EPIPE (32) has no row and
// becomes 0x20000020, distinct from Win32 code 32.
constexpr Win32Code kUnmatchedErrno = 0x20000000;

bool ErrnoOfWin32Code(Win32Code code, int& error) {
  if (code == 0) {
    error = 0;
    return true;
  }
  if ((code & 0xFFFF0000) == kUnmatchedErrno) {
    error = static_cast<int>(code & 0xFFFF);
    return true;
  }
  for (const auto& row : kErrnoCodes) {
    if (row.code == code) {
      error = row.error;
      return true;
    }
  }
  return false;
}

}  // namespace

HResult HResultOfWin32Code(int32_t code) {
  if (code <= 0) return code;
  return static_cast<HResult>(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}

Win32Code Win32CodeOfErrno(int error) {
  if (error == 0) return 0;
  for (const auto& row : kErrnoCodes) {
    if (row.error == error) return row.code;
  }
  return kUnmatchedErrno | static_cast<Win32Code>(error);
}

HResult HResultOfErrno(int error) {
  // Converting 0 would report success, yet callers come here after a failure. ENOENT, by contrast,
  // becomes 2 and then 0x80070002.
  if (error == 0) return kHrFail;
  return HResultOfWin32Code(static_cast<int32_t>(Win32CodeOfErrno(error)));
}

bool SystemErrorMessage(uint32_t code, std::string& text) {
  if (code == static_cast<uint32_t>(kHrFail)) {
    text = "Unspecified error";
    return true;
  }
  // 0x80070005 is reduced to 5, whose first row is EACCES.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
  int error;
  if (!ErrnoOfWin32Code(code, error)) return false;
  char buffer[256];
  // This strerror_r returns the text's address, which need not be the buffer.
  text = strerror_r(error, buffer, sizeof buffer);
  return true;
}

}  // namespace qv
