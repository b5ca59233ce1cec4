// The tree the local drive benchmarks work on: 20,000 files of 10,000 bytes
// in 1,000 folders (200 MB) in a scratch folder under TMPDIR, made once per
// run and removed at its end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::bench {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 20;
constexpr size_t kFileSize = 10'000;

// The files of a pair of copies changed since their last run, by their index
// d * kFilesPerFolder + f: every hundredth in L (side 0), every hundredth from
// the fiftieth on in R (side 1).
constexpr bool ChangedIn(int side, int index) { return index % 100 == (side == 0 ? 0 : 50); }

class LocalTree {
 public:
  static LocalTree& Instance() {
    static LocalTree tree;
    return tree;
  }
  ~LocalTree() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Base, ignored);
  }
  const std::string& Source() const { return m_Source; }
  static std::string FolderName(int folder) { return "folder " + std::to_string(folder); }
  static std::string FileName(int file) { return "file " + std::to_string(file) + ".dat"; }
  std::string Target(const char* name) const { return m_Base + "/" + name; }

 private:
  LocalTree() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qv-drive-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_Base = pattern;
    m_Source = m_Base + "/tree";
    mkdir(m_Source.c_str(), 0755);
    const std::string bytes(kFileSize, 'b');
    for (int d = 0; d < kFolders; ++d) {
      const std::string folder = m_Source + "/" + FolderName(d);
      mkdir(folder.c_str(), 0755);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        const std::string file = folder + "/" + FileName(f);
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
          std::abort();
        close(fd);
      }
    }
  }
  std::string m_Base, m_Source;
};

}  // namespace qv::bench
