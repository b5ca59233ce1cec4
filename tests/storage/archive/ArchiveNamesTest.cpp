/*
 * Checks how a native file name and its stored form with the suffix ._sa.zip are derived from each
 * other.
 */
#include <gtest/gtest.h>

#include "storage/archive/ArchiveNames.h"

namespace qv {
namespace {

struct NameCase {
  const char* name;
  bool archive;
  const char* native;
};

TEST(ArchiveNames, TheSuffixIsMatchedWithoutCaseAndOnlyAtTheEnd) {
  // A name without the suffix comes back unchanged; x_sa.zip fails for want of the dot.
  const NameCase cases[] = {
      {"report.docx._sa.zip", true, "report.docx"},
      {"report.docx._SA.ZIP", true, "report.docx"},
      {"a.txt._sa.zip", true, "a.txt"},
      {"x.zip", false, "x.zip"},
      {"x._sa.zip.bak", false, "x._sa.zip.bak"},
      {"x_sa.zip", false, "x_sa.zip"},
      {"._sa.zip", true, ""},
      {"plain", false, "plain"},
  };
  for (const NameCase& c : cases) {
    std::string native;
    EXPECT_EQ(ParseArchiveName(c.name, native), c.archive) << c.name;
    EXPECT_EQ(native, c.native) << c.name;
  }
}

// A name that already has the suffix must not get a second one.
TEST(ArchiveNames, BothFormsComeFromEither) {
  for (const char* name : {"A.TXT", "A.TXT._sa.zip"}) {
    const ArchiveNames names = BuildArchiveName(name);
    EXPECT_EQ(names.native, "A.TXT");
    EXPECT_EQ(names.archive, "A.TXT._sa.zip");
  }
}

}  // namespace
}  // namespace qv
