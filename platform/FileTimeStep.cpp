#include "platform/FileTimeStep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LongPaths.h"

namespace qv {
namespace {

// An odd second with every digit of its nanoseconds set: FAT keeps even
// seconds, other coarse clocks whole seconds, hundredths or microseconds.
constexpr timespec kProbeTime = {1'000'000'001, 123'456'789};

int64_t Ticks(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 10'000'000 + time.tv_nsec / 100;
}

}  // namespace

int64_t ProbeFileTimeStep(const std::string& path) {
  const int fd = longpath::Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const timespec times[2] = {{0, UTIME_OMIT}, kProbeTime};
  struct stat status {};
  const bool read = futimens(fd, times) == 0 && fstat(fd, &status) == 0;
  close(fd);
  longpath::Unlink(path);
  if (!read) return 0;
  const int64_t difference = Ticks(kProbeTime) - Ticks(status.st_mtim);
  const int64_t lost = difference < 0 ? -difference : difference;
  // 100 ns, 1 µs, 1 ms, 10 ms (exFAT), 1 s, 2 s (FAT): the finest that explains the loss.
  for (const int64_t step : {1, 10, 10'000, 100'000, 10'000'000, 20'000'000})
    if (lost < step) return step;
  return 0;
}

}  // namespace qv
