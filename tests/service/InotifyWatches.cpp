/*
 * Reads a process's inotify watches out of the kernel's fdinfo text as a set of inode numbers, in
 * which a test can look up what InodeOf returns.
 */
#include "tests/service/InotifyWatches.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qv::test {

std::set<ino_t> InotifyWatchedInodes(pid_t pid) {
  std::set<ino_t> inodes;
  std::error_code error;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fdinfo";
  // A process that is already gone gives an empty set, as the error code keeps the failed open
  // from throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream info(entry.path());
    // "inotify wd:1 ino:1a0f sdev:800001 mask:..." a line per watch, in hexadecimal.
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("inotify wd:", 0) != 0) continue;
      const size_t at = line.find(" ino:");
      if (at != std::string::npos)
        inodes.insert(static_cast<ino_t>(std::strtoull(line.c_str() + at + 5, nullptr, 16)));
    }
  }
  return inodes;
}

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace qv::test
