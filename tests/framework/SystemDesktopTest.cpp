#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/system/SystemDesktop.h"
#include "platform/Clipboard.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Files.h"

namespace {

using qv::test::ScratchFolder;

// A stand-in "xdg-open" early in PATH writes its argument count and first
// argument into a pipe.
class FakeOpener {
 public:
  FakeOpener() : path_("PATH", scratch_.Path() + ":" + getenv("PATH")) {
    const std::string fifo = scratch_ / "received";
    mkfifo(fifo.c_str(), 0600);
    const std::string opener = scratch_ / "xdg-open";
    qv::test::WriteFile(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + fifo + "'\n");
    chmod(opener.c_str(), 0755);
    reader_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~FakeOpener() { close(reader_); }

  std::string Received() {
    std::string received;
    pollfd wait{reader_, POLLIN, 0};
    // A generous bound only so that a broken opener fails the test instead of hanging it.
    while (poll(&wait, 1, 60000) > 0) {
      char buffer[256];
      const ssize_t n = read(reader_, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
    return received;
  }

 private:
  ScratchFolder scratch_;
  qv::test::ScopedEnvironment path_;
  int reader_ = -1;
};

TEST(SystemDesktop, AddressesGoToTheDesktopBrowser) {
  const std::string address = "https://example.test/a b'$(touch x)'";
  for (auto open : {OpenURLInBrowser, OpenURLInBrowserW}) {
    FakeOpener opener;
    ASSERT_EQ(open(address), qv::S_OK);
    EXPECT_EQ(opener.Received(), "1|" + address);
  }
}

TEST(SystemDesktop, OnlyHttpHttpsAndFileAddressesAreOpened) {
  for (const char* address :
       {"javascript:alert(1)", "ftp://example.test/", "/etc/passwd", "--help", ""}) {
    EXPECT_EQ(OpenURLInBrowser(address), qv::E_INVALIDARG) << address;
    EXPECT_EQ(OpenURLInBrowserW(address), qv::E_INVALIDARG) << address;
  }
}

TEST(SystemDesktop, TheClipboardHoldsACopyOfTheText) {
  std::string text = "Zeile 1\r\nZeile 2 — ü";
  ASSERT_EQ(SetClipboardText(text), qv::S_OK);
  text.clear();
  EXPECT_EQ(qv::ReadClipboardText(), "Zeile 1\r\nZeile 2 — ü");
}

}  // namespace
