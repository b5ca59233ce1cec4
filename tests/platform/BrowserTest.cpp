#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Browser.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

TEST(Browser, OnlyHttpHttpsAndFileAddressesAreOpenable) {
  struct Case {
    const char* address;
    bool openable;
  } cases[] = {
      {"https://example.test/page?a=1", true},
      {"http://example.test/", true},
      {"HTTPS://EXAMPLE.TEST/", true},
      {"file:///home/me/report.html", true},
      {"https://example.test/a b'$(touch x)'", true},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"ftp://example.test/", false},
      {"mailto:someone@example.test", false},
      {"/etc/passwd", false},
      {"--help", false},
      {"", false},
      {"https://example.test/\nsecond line", false},
      {"https://example.test/\x7F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOpenableAddress(c.address), c.openable) << c.address;
  EXPECT_EQ(OpenAddress("javascript:alert(1)"), E_INVALIDARG);
}

// A stand-in "xdg-open" early in PATH writes the address it got into a pipe.
TEST(Browser, TheAddressReachesTheOpenerAsOneArgument) {
  const ScratchFolder scratch;
  const std::string fifo = scratch / "received";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string opener = scratch / "xdg-open";
  test::WriteFile(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + fifo + "'\n");
  chmod(opener.c_str(), 0755);
  const test::ScopedEnvironment path("PATH", scratch.Path() + ":" + getenv("PATH"));
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  const std::string address = "https://example.test/a b'$(touch x)'";
  ASSERT_EQ(OpenAddress(address), S_OK);
  std::string received;
  pollfd wait{reader, POLLIN, 0};
  // A generous bound only so that a broken opener fails the test instead of hanging it.
  while (poll(&wait, 1, 60000) > 0) {
    char buffer[256];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  close(reader);
  EXPECT_EQ(received, "1|" + address);
}

}  // namespace
}  // namespace qv
