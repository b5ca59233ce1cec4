// A limit on the size of the files this process writes, for one scope: a
// write beyond it fails the way it fails on a full disk.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace qv::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : m_Handler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &m_Saved);
    rlimit small = m_Saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Saved);
    std::signal(SIGXFSZ, m_Handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_Saved{};
  void (*m_Handler)(int);
};

}  // namespace qv::test
