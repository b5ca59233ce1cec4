/*
 * Checks error texts, lower-casing, the trailing separator and the Windows version the program
 * reports. The text tests run tables of inputs through one function each; the version test repeats
 * the start-up search through kWindowsVersionTable.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "framework/system/SystemTexts.h"
#include "framework/system/SystemVersions.h"
#include "platform/ErrorCodes.h"

namespace {

TEST(SystemTexts, ErrorTextsWithAndWithoutTheirCode) {
  // Asked of the C library, because the wording is the library's own.
  const std::string edom = std::strerror(EDOM);
  // Small codes are shown in HRESULT form: 183 = 0xB7 becomes 800700b7, and EDOM = 33 = 0x21
  // becomes 80070021. A code without a known text appears once, as "Error 1234", with no second
  // copy in parentheses.
  struct Case {
    uint32_t code;
    bool withCode;
    std::string text;
  } cases[] = {
      {2, true, "The system cannot find the file specified. (80070002)"},
      {2, false, "The system cannot find the file specified."},
      {0x80070005, true, "Access is denied. (80070005)"},
      {183, true, "Cannot create a file when that file already exists. (800700b7)"},
      {0x80004005, true, "Unspecified error (80004005)"},
      {qv::kErrnoCodeFlag | EDOM, false, edom},
      // A kept errno code takes the HRESULT form of its low 16 bits.
      {qv::kErrnoCodeFlag | EDOM, true, edom + " (80070021)"},
      {0x1234, true, "Error 1234"},
      {0x80041234, false, "Error 80041234"},
  };
  for (const auto& c : cases) {
    const std::string text = FormatSystemErrorText(c.code, c.withCode);
    EXPECT_EQ(text, c.text) << std::hex << c.code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(SystemTexts, LowerCaseChangesOnlyAToZ) {
  // Bytes outside A to Z stay as they are, so the umlauts keep their case while the S of "Straße"
  // changes.
  struct Case {
    const char* text;
    const char* lower;
  } cases[] = {
      {"", ""},
      {"ABC xyz 09_", "abc xyz 09_"},
      {"ÄÖÜ Straße", "ÄÖÜ straße"},
      {"_QUELVAR", "_quelvar"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    LowerCaseString(text);
    EXPECT_EQ(text, c.lower);
  }
}

TEST(SystemTexts, TrailingSeparatorIsAddedOnce) {
  // Only a slash counts as a separator: "name\" still gets one, and an empty path becomes "/".
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/home/me", "/home/me/"},
      {"/home/me/", "/home/me/"},
      {"name\\", "name\\/"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    AddTrailingBackslash(path);
    EXPECT_EQ(path, c.result) << c.path;
  }
}

// Start-up walks the table from its end and keeps the first passing entry.
TEST(SystemVersions, TheSystemIsAtTheHighestLevelAndTheBrowserNewEnough) {
  // A position counted from 1, so 0 can mean that no entry has passed yet.
  int level = 0;
  for (int i = std::size(kWindowsVersionTable); i > 0 && level == 0; --i) {
    const WindowsVersionEntry& entry = kWindowsVersionTable[i - 1];
    if (IsWindowsVersionAtLeast(entry.major, entry.minor)) level = i;
  }
  EXPECT_EQ(level, 4);
  EXPECT_STREQ(kWindowsVersionTable[level - 1].name, "win10");
  // The reported version is exactly 10.0: a higher minor or major version is refused.
  EXPECT_FALSE(IsWindowsVersionAtLeast(10, 1));
  EXPECT_FALSE(IsWindowsVersionAtLeast(11, 0));
  EXPECT_GE(GetIEVersion().major, 10);
}

}  // namespace
