/*
 * Checks the error conversions against tables of expected values: errno values to Win32 codes,
 * both kinds to HRESULTs, and codes to message text. Zero, values that are already HRESULTs and
 * codes without a text have cases of their own.
 */
#include "platform/SysErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace qv {

TEST(SysErrors, Win32CodesBecomeHResultsByTheirLow16Bits) {
  // A positive code keeps its low 16 bits under 0x80070000, so 0x12345 becomes 0x80072345; zero
  // and negative values pass through unchanged.
  struct Case { int32_t code; uint32_t hr; } cases[] = {
      {0, 0},
      {2, 0x80070002},
      {183, 0x800700B7},
      {0x12345, 0x80072345},
      {static_cast<int32_t>(0x80004005), 0x80004005},
      {-1, 0xFFFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(HResultOfWin32Code(c.code)), c.hr) << c.code;
}

TEST(SysErrors, ErrnoValuesMapToWin32Codes) {
  struct Case { int error; Win32Code code; } cases[] = {
      {0, 0},           {ENOENT, 2},        {ENOTDIR, 3},   {EACCES, 5},   {EPERM, 5},
      {EEXIST, 183},    {ENOSPC, 112},      {EBUSY, 32},    {ENAMETOOLONG, 206},
      {ENOTEMPTY, 145}, {EXDEV, 17},        {EAGAIN, 0x20000000u | EAGAIN},
  };
  for (const auto& c : cases) EXPECT_EQ(Win32CodeOfErrno(c.error), c.code) << c.error;
  EXPECT_EQ(static_cast<uint32_t>(HResultOfErrno(ENOENT)), 0x80070002u);
  // Unlike Win32 code 0, which stays 0, an errno of 0 still gives a failure.
  EXPECT_EQ(HResultOfErrno(0), kHrFail);
}

TEST(SysErrors, MessagesComeFromTheSystemTexts) {
  struct Case { uint32_t code; const char* text; } cases[] = {
      {2, std::strerror(ENOENT)},
      {0x80070002, std::strerror(ENOENT)},
      {145, std::strerror(ENOTEMPTY)},
      {0x20000000u | EAGAIN, std::strerror(EAGAIN)},
      {0x80004005, "Unspecified error"},
  };
  for (const auto& c : cases) {
    std::string text;
    ASSERT_TRUE(SystemErrorMessage(c.code, text)) << std::hex << c.code;
    EXPECT_EQ(text, c.text);
  }
  std::string text;
  EXPECT_FALSE(SystemErrorMessage(0x1234, text));
  EXPECT_FALSE(SystemErrorMessage(0x80041234, text));
}

}  // namespace qv
