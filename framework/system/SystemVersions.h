// The system and browser levels that start-up checks. Linux has no Windows
// version and no Internet Explorer: the answers are those of the newest system
// and browser that the application knows.
#pragma once

struct WindowsVersionEntry {
  int major;
  int minor;
  const char* name;
};

// Start-up tries the entries from the last one backwards; the first that passes
// gives the system level 1 to 4.
inline constexpr WindowsVersionEntry kWindowsVersionTable[] = {
    {6, 0, "vista"},
    {6, 1, "win7"},
    {6, 2, "win8"},
    {10, 0, "win10"},
};

// True up to version 10.0.
bool IsWindowsVersionAtLeast(int major, int minor);

struct IEVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
};

// 11.0.0: the pages need no more than what that browser offered.
IEVersion GetIEVersion();
