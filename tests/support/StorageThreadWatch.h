// Which threads the calls that reach a job's folders ran on. While a watch
// lives, every drive backend the factory makes (fixed, removable, network)
// comes wrapped in a storage that passes each call on and notes, for the
// calls that reach the storage (sessions, listings, reads, writes, copies,
// moves, folders, deletions), whether it ran on the thread that made the
// watch, the one that serves the loop, and whether it began while another
// call of the same storage ran. A remote session takes one thread at a
// time, the job's worker; a local drive stands in for it here. The calls
// that only make paths, texts and empty characteristics go unnoted: any
// thread may make them. Watches may overlap; each notes the storages made
// while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class StorageThreadWatch {
 public:
  StorageThreadWatch();
  ~StorageThreadWatch();
  StorageThreadWatch(const StorageThreadWatch&) = delete;
  StorageThreadWatch& operator=(const StorageThreadWatch&) = delete;

  // The calls that ran on the loop's thread, by name ("DeleteCollection").
  std::vector<std::string> CallsOnLoopThread() const;
  // How many calls began while another call of their storage ran.
  uint64_t Overlaps() const;
  // How many calls were noted, on any thread.
  uint64_t Calls() const;

  struct Record;

 private:
  std::shared_ptr<Record> m_pRecord;
};

}  // namespace qv::test
