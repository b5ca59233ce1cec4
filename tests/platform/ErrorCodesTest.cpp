/*
 * Pins the translation from errno to Win32 codes, from there to HRESULTs, and from either to a
 * message text. Tables fix the known pairs, and real failing system calls show that the values the
 * kernel sets end in the expected codes. An errno without a Win32 match is kept under a flag bit,
 * so its own system text can still be found.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ErrorCodes.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

TEST(ErrorCodes, ErrnoValuesMapToWin32Codes) {
  const struct {
    int error;
    uint32_t code;
  } cases[] = {
      {0, 0},        {ENOENT, 2},       {ENOTDIR, 3},         {EACCES, 5},         {EPERM, 5},
      {EEXIST, 183}, {ENOSPC, 112},     {EBUSY, 32},          {ENAMETOOLONG, 206}, {ENOTEMPTY, 145},
      {EXDEV, 17},   {EINVAL, 87},      {ENOMEM, 8},          {EROFS, 19},         {EMFILE, 4},
      {EIO, 1117},   {ETIMEDOUT, 1460}, {ECONNREFUSED, 1225}, {ENOEXEC, 193},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Win32ErrorFromErrno(c.error), c.code) << c.error;
    EXPECT_FALSE(SystemErrorText(c.code).empty()) << c.code;
  }
}

TEST(ErrorCodes, UnmatchedErrnoIsKeptWithItsSystemText) {
  for (const int error : {EDOM, ERANGE, EPROTO}) {
    const uint32_t code = Win32ErrorFromErrno(error);
    // The errno stays readable in the low bits, and the flag tells SystemErrorText to ask the C
    // library for the text.
    EXPECT_EQ(code, kErrnoCodeFlag | static_cast<uint32_t>(error));
    EXPECT_EQ(SystemErrorText(code), std::strerror(error));
  }
}

TEST(ErrorCodes, FailingCallsGiveTheExpectedCodes) {
  const test::ScratchFolder folder;
  const std::string base = folder.Path();
  const std::string file = base + "/file";
  const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  close(fd);

  // Takes errno right after the call, before another call can change it; any result but -1 counts
  // as code 0.
  const auto codeOf = [](int result) { return result == -1 ? Win32ErrorFromErrno(errno) : 0u; };
  EXPECT_EQ(codeOf(open((base + "/missing").c_str(), O_RDONLY)), 2u);
  // A file used as a folder gives ENOTDIR and so 3, unlike the plain missing name above, which
  // gives 2.
  EXPECT_EQ(codeOf(open((file + "/below").c_str(), O_RDONLY)), 3u);
  EXPECT_EQ(codeOf(mkdir(base.c_str(), 0700)), 183u);
  // The folder still holds "file", so rmdir fails with ENOTEMPTY.
  EXPECT_EQ(codeOf(rmdir(base.c_str())), 145u);
  EXPECT_EQ(codeOf(open((base + "/" + std::string(300, 'n')).c_str(), O_RDONLY)), 206u);
}

TEST(ErrorCodes, TextsOfWin32CodesAndTheirHResults) {
  EXPECT_EQ(SystemErrorText(2), "The system cannot find the file specified.");
  // An HRESULT of the form 0x8007xxxx carries a Win32 code in its low 16 bits, here 2.
  EXPECT_EQ(SystemErrorText(0x80070002), SystemErrorText(2));
  EXPECT_EQ(SystemErrorText(183), "Cannot create a file when that file already exists.");
  EXPECT_EQ(SystemErrorText(0x80004005), "Unspecified error");
  EXPECT_EQ(SystemErrorText(9999), "");
  EXPECT_EQ(SystemErrorText(0x80041234), "");
}

TEST(ErrorCodes, HResultFromWin32) {
  const struct {
    uint32_t code;
    uint32_t hresult;
  } cases[] = {
      {0, 0},
      {2, 0x80070002},
      {183, 0x800700B7},
      {kErrnoCodeFlag | EDOM, 0x80070000 | EDOM},
      {0x80070005, 0x80070005},
      {0x80004005, 0x80004005},
      {0x12345, 0x80072345},
      {0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(c.code)), c.hresult) << c.code;
}

TEST(ErrorCodes, HResultFromErrno) {
  EXPECT_EQ(static_cast<uint32_t>(HResultFromErrno(ENOENT)), 0x80070002u);
  EXPECT_EQ(static_cast<uint32_t>(HResultFromErrno(EEXIST)), 0x800700B7u);
  // A failure that left errno at 0 must not turn into S_OK.
  EXPECT_EQ(HResultFromErrno(0), E_FAIL);
}

}  // namespace
}  // namespace qv
