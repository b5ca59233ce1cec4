#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Clipboard.h"

namespace qv {

TEST(Clipboard, KeepsACopyOfTheLastText) {
  std::string text = "Grüße \xF0\x9F\x98\x80\nline two";
  ASSERT_EQ(WriteClipboardText(text), S_OK);
  text = "changed";
  EXPECT_EQ(ReadClipboardText(), "Grüße \xF0\x9F\x98\x80\nline two");
  ASSERT_EQ(WriteClipboardText(""), S_OK);
  EXPECT_EQ(ReadClipboardText(), "");
}

TEST(Clipboard, ThreadsSeeWholeTexts) {
  const std::string a(1000, 'a');
  const std::string b(2000, 'b');
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&, i] {
      for (int k = 0; k < 200; ++k) {
        WriteClipboardText(i % 2 == 0 ? a : b);
        const std::string seen = ReadClipboardText();
        EXPECT_TRUE(seen == a || seen == b);
      }
    });
  }
  for (auto& writer : writers) writer.join();
}

}  // namespace qv
