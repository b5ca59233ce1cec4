#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <cstdint>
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

TEST(Clipboard, AWriteReplacesWhateverTheClipboardHeld) {
  const std::vector<uint8_t> rule = {'<', 'a', '/', '>', 0, 0xFF};
  ASSERT_EQ(WriteClipboardText("text"), S_OK);
  ASSERT_EQ(WriteClipboardFormat("SyncFilterFormat", rule), S_OK);
  EXPECT_EQ(ReadClipboardText(), "") << "the text went with the write";
  std::vector<uint8_t> read;
  ASSERT_TRUE(ReadClipboardFormat("SyncFilterFormat", read));
  EXPECT_EQ(read, rule) << "every byte, zeros included";
  EXPECT_FALSE(HasClipboardFormat("SyncSetFiltersFormat"));
  EXPECT_FALSE(HasClipboardFormat("syncfilterformat")) << "names are exact";

  ASSERT_EQ(WriteClipboardFormat("SyncSetFiltersFormat", {}), S_OK);
  EXPECT_TRUE(HasClipboardFormat("SyncSetFiltersFormat"));
  EXPECT_FALSE(HasClipboardFormat("SyncFilterFormat"));
  EXPECT_NE(WriteClipboardFormat("", rule), S_OK);
  EXPECT_TRUE(HasClipboardFormat("SyncSetFiltersFormat")) << "a nameless write changes nothing";
  ASSERT_EQ(WriteClipboardText("again"), S_OK);
  EXPECT_FALSE(ReadClipboardFormat("SyncSetFiltersFormat", read));
}

}  // namespace qv
