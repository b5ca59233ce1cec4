#include "tests/support/UnwrittenFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace qv::test {

bool EndsBeforeAWriterComes(const std::string& path, const std::function<void()>& call,
                            std::chrono::milliseconds limit) {
  if (mkfifo(path.c_str(), 0600) != 0) return false;
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread caller(std::move(task));
  const bool ended = done.wait_for(limit) == std::future_status::ready;
  // A writer that comes and goes ends each open that waits for one; the call
  // may open the FIFO more than once.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  }
  caller.join();
  done.get();
  return ended;
}

}  // namespace qv::test
