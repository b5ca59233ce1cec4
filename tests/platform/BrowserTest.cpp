#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/Browser.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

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

TEST(Browser, TheAddressReachesTheOpenerAsOneArgument) {
  test::FakeOpener opener;
  const std::string address = "https://example.test/a b'$(touch x)'";
  ASSERT_EQ(OpenAddress(address), S_OK);
  EXPECT_EQ(opener.Received(), "1|" + address);
}

TEST(Browser, OnlyAnExistingLocalFolderIsOpenedAndAsOneArgument) {
  test::ScratchFolder scratch;
  std::ofstream(scratch / "file.txt") << "x";
  const std::string hostile = scratch / "a b'$(touch x)'";
  // A name with a line break exists, but no opener gets it.
  const std::string broken = scratch / "line\nbreak";
  for (const std::string& folder : {hostile, broken}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string refused[] = {
      "relative/folder",
      "",
      "--help",
      scratch / "missing",
      scratch / "file.txt",
      "sftp://user:secret@host.test/folder",
      broken,
  };
  for (const std::string& path : refused) EXPECT_EQ(OpenLocalFolder(path), E_INVALIDARG) << path;
  test::FakeOpener opener;
  ASSERT_EQ(OpenLocalFolder(hostile), S_OK);
  EXPECT_EQ(opener.Received(), "1|" + hostile);
}

}  // namespace
}  // namespace qv
