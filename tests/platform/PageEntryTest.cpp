/*
 * Checks how a page address reaches the user's browser. BrowserCommandWords turns a command
 * template into words; OpenPageInBrowser writes a private redirect file and hands over that file's
 * address, so the entry token stays off the command line; OpenAddressInPageBrowser passes on
 * outside web addresses as they are. The environment variables and the fake opener are set up
 * before each opening, because they decide whether a browser is started or the user is told what
 * to open.
 */
#include "platform/PageEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/support/FakeOpener.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

// What the opening printed for the user, where there is no browser to start.
std::string Announced(const std::function<void()>& opening) {
  std::FILE* output = std::tmpfile();
  if (!output) return "<no temporary file>";
  SetPageAnnouncementOutput(output);
  opening();
  // Undone before the file is closed below, so that no later announcement is written to a closed
  // stream.
  SetPageAnnouncementOutput(nullptr);
  std::rewind(output);
  std::string printed;
  // The int keeps EOF apart from a byte of value 0xFF, which a char could confuse with it.
  for (int c; (c = std::fgetc(output)) != EOF;) printed += static_cast<char>(c);
  std::fclose(output);
  return printed;
}

TEST(PageEntry, TheBrowserTemplateGetsTheAddressAndThePlacement) {
  const PagePlacement placement{10, 20, 800, 600};
  struct Case {
    const char* commandTemplate;
    bool placed;
    std::vector<std::string> words;
  };
  // The address takes the place of %u, or is added as the last word when the template has none.
  // Without a placement, the words that need one are left out whole, and two spaces in a row make
  // no empty word.
  const Case cases[] = {
      {"xdg-open %u", false, {"xdg-open", "file:///r/p.htm"}},
      {"chromium", false, {"chromium", "file:///r/p.htm"}},
      {"chromium  --app=%u --window-position=%x,%y --window-size=%w,%h", true,
       {"chromium", "--app=file:///r/p.htm", "--window-position=10,20", "--window-size=800,600"}},
      {"chromium --app=%u --window-position=%x,%y --window-size=%w,%h", false,
       {"chromium", "--app=file:///r/p.htm"}},
      {"", false, {}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.commandTemplate);
    EXPECT_EQ(BrowserCommandWords(entry.commandTemplate, "file:///r/p.htm",
                                  entry.placed ? std::optional(placement) : std::nullopt),
              entry.words);
  }
}

TEST(PageEntry, TheBrowserIsGivenAPrivateFileThatLeadsOnNeverTheAddress) {
  test::ScratchFolder scratch;
  test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", scratch.Path());
  test::ScopedEnvironment browser("QUELVAR_BROWSER", std::nullopt);
  test::FakeOpener opener;
  const std::string token(64, 'C');
  const std::string address = "http://127.0.0.1:4242/open?t=" + token + "&to=/w/1/about.htm";
  ASSERT_EQ(OpenPageInBrowser(address, std::nullopt), S_OK);
  const std::string received = opener.Received();
  const std::string prefix = "1|file://" + scratch.Path() + "/quelvar/";
  ASSERT_TRUE(received.starts_with(prefix)) << received;
  EXPECT_EQ(received.find(token), std::string::npos);
  const std::string file = received.substr(std::string("1|file://").size());
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Only the owner may read the file that holds the token, or enter the folder around it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((scratch.Path() + "/quelvar").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The address stands inside HTML, so its & has to be written as &amp; there.
  EXPECT_NE(test::ReadFile(file).find("url=http://127.0.0.1:4242/open?t=" + token + "&amp;to=/w/1/about.htm"),
            std::string::npos);
}

// Without a desktop nor a browser command the user is told which file to
// open; the token stays inside that private file.
TEST(PageEntry, WithoutABrowserTheRedirectFileIsNamedAndTheTokenIsNot) {
  test::ScratchFolder scratch;
  test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", scratch.Path());
  test::ScopedEnvironment browser("QUELVAR_BROWSER", std::nullopt);
  const std::string token(64, 'D');
  // Starts as a failure, so the check below cannot pass unless the opening ran and returned S_OK.
  HRESULT opened = E_FAIL;
  const std::string line =
      Announced([&] { opened = OpenPageInBrowser("http://127.0.0.1:4242/open?t=" + token, std::nullopt); });
  ASSERT_EQ(opened, S_OK);
  EXPECT_EQ(line.find(token), std::string::npos) << line;
  const std::string prefix = "To see the window, open file://" + scratch.Path() + "/quelvar/";
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  const size_t start = std::string_view("To see the window, open file://").size();
  // The path lies between the announcement's fixed opening words and " in a browser.".
  const std::string file = line.substr(start, line.find(" in a browser.") - start);
  EXPECT_NE(test::ReadFile(file).find(token), std::string::npos);
}

// A sign-in page goes where the pages go: to the browser command, else to
// the desktop's opener, else named for the user to open.
TEST(PageEntry, AnOutsideAddressOpensWithThePagesBrowserOrIsNamed) {
  const std::string address = "https://auth.test/authorize?client_id=a&state=42";
  for (const char* command : {"xdg-open %u", ""}) {
    SCOPED_TRACE(command);
    test::ScopedEnvironment browser("QUELVAR_BROWSER", command);
    test::FakeOpener opener;
    ASSERT_EQ(OpenAddressInPageBrowser(address), S_OK);
    EXPECT_EQ(opener.Received(), "1|" + address);
  }
  test::ScopedEnvironment browser("QUELVAR_BROWSER", std::nullopt);
  test::FakeOpener opener;
  HRESULT named = E_FAIL;
  // While the announcement output is set, the address is printed although an opener is present.
  // Once Announced has reset it, the same function reaches the opener again.
  EXPECT_EQ(Announced([&] { named = OpenAddressInPageBrowser(address); }),
            "To go on, open " + address + " in a browser.\n");
  EXPECT_EQ(named, S_OK);
  // Only the opening after it reaches the opener.
  ASSERT_EQ(OpenAddressInPageBrowser("https://after.test/"), S_OK);
  EXPECT_EQ(opener.Received(), "1|https://after.test/");
}

TEST(PageEntry, OnlyAWebAddressIsOpenedOutside) {
  test::ScopedEnvironment browser("QUELVAR_BROWSER", "xdg-open %u");
  test::FakeOpener opener;
  // Refused are schemes other than http and https, in capitals too, an address with a line break
  // in it, and one with no scheme. The good address opened afterwards is the first the opener
  // hears of.
  for (const char* address : {"file:///etc/passwd", "FILE:///etc/passwd", "javascript:alert(1)",
                              "https://auth.test/\n--help", "auth.test/authorize"})
    EXPECT_EQ(OpenAddressInPageBrowser(address), E_INVALIDARG) << address;
  ASSERT_EQ(OpenAddressInPageBrowser("http://after.test/"), S_OK);
  EXPECT_EQ(opener.Received(), "1|http://after.test/");
}

TEST(PageEntry, WithoutARuntimeFolderNothingIsOpened) {
  test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
  std::string file;
  // A negative HRESULT is a failure; which one is left open.
  EXPECT_LT(WritePageRedirectFile("http://127.0.0.1:1/", file), 0);
}

}  // namespace
}  // namespace qv
