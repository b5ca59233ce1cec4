/*
 * Checks that addresses reach the desktop's opener unchanged, that other schemes are refused, and
 * that the clipboard keeps the text. FakeOpener stands in for the browser.
 */
#include <gtest/gtest.h>

#include "framework/system/SystemDesktop.h"
#include "platform/Clipboard.h"
#include "tests/support/FakeOpener.h"

namespace {

using qv::test::FakeOpener;

TEST(SystemDesktop, AddressesGoToTheDesktopBrowser) {
  // The blank, quotes and $(...) would be split or expanded if a shell interpreted the address.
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
  // Clearing the source shows the clipboard does not refer to it.
  text.clear();
  EXPECT_EQ(qv::ReadClipboardText(), "Zeile 1\r\nZeile 2 — ü");
}

}  // namespace
