/*
 * Checks the table that turns a storage keyword into a bit mask of storage types, first for each
 * known keyword and then for near misses, which must give 0.
 */
#include <gtest/gtest.h>

#include "attributes/StorageKeywords.h"

namespace qv {
namespace {

TEST(StorageKeywords, EachKeywordStandsForItsStorageTypes) {
  const struct {
    std::u16string_view keyword;
    // Bit n stands for storage type n: 0x00010 is bit 4 for FTP. "local" covers bits 1 to 3, hence
    // 0xE.
    uint32_t mask;
  } cases[] = {
      {u"local", 0x0000E},
      {u"ftp", 0x00010},
      {u"sftp", 0x00020},
      {u"dav", 0x00040},
      {u"amazon_s3", 0x00080},
      {u"ombrixcloud", 0x00100},
      {u"wm", 0x00200},
      {u"zip", 0x00400},
      {u"google_drive", 0x00800},
      {u"microsoft_azure", 0x01000},
      {u"microsoft_onedrive", 0x02000},
      {u"dropbox", 0x04000},
      {u"amazon_cloud_drive", 0x08000},
      {u"google_cloud_storage", 0x10000},
      {u"box", 0x20000},
      {u"cv", 0x40000},
  };
  for (const auto& c : cases) EXPECT_EQ(GetStorageKindMaskByKeyword(c.keyword), c.mask);
}

TEST(StorageKeywords, OnlyTheWholeKeywordInItsOwnLetterCaseCounts) {
  // The explicit length 5 keeps the text after the embedded zero. In U+0166 and U+0174 the low
  // bytes are "f" and "t", so a comparison cut down to bytes would wrongly find "ftp".
  const std::u16string_view cases[] = {
      u"Local",    u"LOCAL",    u" ftp",   u"ftp ", u"ft",
      u"ftps",     u"",         u"local;", u"s",    std::u16string_view(u"ftp\0x", 5),
      u"\u0166tp", u"f\u0174p", u"\u0100"};
  for (std::u16string_view text : cases)
    EXPECT_EQ(GetStorageKindMaskByKeyword(text), 0u) << text.size();
  EXPECT_EQ(GetStorageKindMaskByKeyword(std::u16string_view()), 0u);
}

}  // namespace
}  // namespace qv
