/*
 * Runs each text in a table through ForEachPolicyWord and compares the words it hands out, in
 * order and converted to UTF-8, with the expected list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "settings/model/PolicyWords.h"

namespace qv {
namespace {

using Words = std::vector<std::string>;

Words WordsOf(std::u16string_view text) {
  Words words;
  ForEachPolicyWord(text, [&](std::u16string_view word) { words.push_back(Utf16ToUtf8(word)); });
  return words;
}

TEST(PolicyWords, TheListGrammar) {
  // Whatever follows a blank is dropped up to the next semicolon: "zip dav sftp;box" gives zip and
  // box. An empty item is skipped before the first word but ends the list after it. The explicit
  // length 13 keeps the embedded NULs in the view.
  const struct {
    std::u16string_view text;
    Words words;
  } cases[] = {
      {u"local; ftp", {"local", "ftp"}},
      {u"local ftp;sftp", {"local", "sftp"}},
      {u"loc.al;ftp", {"ftp"}},
      {u";;local", {"local"}},
      {u"ftp;;local", {"ftp"}},
      {u"zip dav sftp;box", {"zip", "box"}},
      {u"zip\tdav;\t box", {"zip", "box"}},
      {u"amazon_s3;google-drive;X9", {"amazon_s3", "google-drive", "X9"}},
      {std::u16string_view(u"ftp\0sftp;dav\0", 13), {"ftp", "dav"}},
      {u"f\u00e9p;ftp", {"ftp"}},
      {u"ftp;", {"ftp"}},
      {u"  ", {}},
      {u"", {}},
      {u".ftp;local", {"local"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WordsOf(c.text), c.words) << Utf16ToUtf8(c.text);
}

}  // namespace
}  // namespace qv
