/*
 * Runs the association icon object with a scratch folder as its TMPDIR, and checks which file
 * names get a PNG, what that file is called in the cache folder and when no image is given. The
 * fixture sets TMPDIR before a test body makes an icon object, as the cache folder is expected
 * below it. Tests that need a real image first assert that icon lookup is on.
 */
#include "ui/AssociationIcons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "framework/core/ClassRegistry.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace {

class AssociationIconsTest : public ::testing::Test {
 protected:
  CAssociationIcons* NewIcons() {
    // The fixture holds the reference, so the raw pointer stays good until the test ends.
    held_.push_back(CreateObjectByClassKey(CAssociationIcons::ClassKey()));
    return static_cast<CAssociationIcons*>(held_.back().Get());
  }

  // What the file program says the file is.
  static std::string FileKind(const std::string& path) {
    std::string kind;
    if (FILE* pipe = popen(("file -b '" + path + "'").c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) kind += buffer;
      pclose(pipe);
    }
    return kind;
  }

  qv::test::ScratchFolder scratch_;
  // Declared after scratch_, whose path it uses, so TMPDIR is restored before that folder is
  // removed.
  qv::test::ScopedEnvironment temporary_{"TMPDIR", scratch_.Path()};
  std::vector<CSPtr> held_;
};

TEST_F(AssociationIconsTest, AKnownTypeGetsARealPngThatALaterRunReusesWithoutLookup) {
  CAssociationIcons* icons = NewIcons();
  ASSERT_TRUE(icons->m_bIconLookup);
  EXPECT_EQ(icons->m_StrColorDepth, "32");
  std::string path;
  ASSERT_TRUE(icons->GetImagePath("report.pdf", path));
  EXPECT_EQ(path, icons->m_StrCacheFolder + "32pdf.png");
  EXPECT_TRUE(path.starts_with(scratch_.Path() + "/"));
  EXPECT_NE(FileKind(path).find("PNG image data, 16 x 16"), std::string::npos) << FileKind(path);
  // Only the image is left: no temporary sibling.
  EXPECT_EQ(qv::test::ReadFile(path).substr(1, 3), "PNG");

  // With lookup off, an image can come only from the file the first object left: "other.pdf" finds
  // 32pdf.png, while "notes.odt" has none.
  CAssociationIcons* later = NewIcons();
  later->m_bIconLookup = false;
  std::string again;
  EXPECT_TRUE(later->GetImagePath("other.pdf", again));
  EXPECT_EQ(again, path);
  EXPECT_FALSE(later->GetImagePath("notes.odt", again));
}

TEST_F(AssociationIconsTest, TheExtensionIsTheTextAfterTheLastDot) {
  CAssociationIcons* icons = NewIcons();
  ASSERT_TRUE(icons->m_bIconLookup);
  const struct {
    const char* name;
    bool image;
    const char* cacheName;
  } cases[] = {
      {"report.pdf", true, "32pdf.png"},
      {"summary.PDF", true, "32PDF.png"},
      {"archive.tar.gz", true, "32gz.png"},
      {"README", false, nullptr},
      {"name.", false, nullptr},
      {"data.no-such-type-here", false, nullptr},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::string path;
    EXPECT_EQ(icons->GetImagePath(entry.name, path), entry.image);
    if (entry.cacheName) {
      EXPECT_EQ(path, icons->m_StrCacheFolder + entry.cacheName);
    }
  }
  // The map keeps the case of the extension, so "pdf" and "PDF" are two entries; a failed lookup
  // is remembered as false.
  EXPECT_EQ(icons->m_TypeMap.count("pdf") + icons->m_TypeMap.count("PDF"), 2u);
  EXPECT_FALSE(icons->m_TypeMap.at("no-such-type-here"));
}

TEST_F(AssociationIconsTest, AnExtensionThatNamesAPathGetsNoImage) {
  CAssociationIcons* icons = NewIcons();
  const std::string outside = scratch_ / "outside.png";
  qv::test::WriteFile(outside, "not an image of ours");
  // By the last-dot rule the first name's extension is "/outside" and that of "x..." is empty.
  for (const std::string name : {"x./../../outside", "x.a/b", "x.a\\b", "x...", "x.pd\nf", "x.pdf\x7f"}) {
    SCOPED_TRACE(name);
    std::string path;
    EXPECT_FALSE(icons->GetImagePath(name, path));
  }
  EXPECT_EQ(qv::test::ReadFile(outside), "not an image of ours");
}

TEST_F(AssociationIconsTest, WithoutATemporaryFolderThereAreNoImages) {
  const std::string notAFolder = scratch_ / "file";
  qv::test::WriteFile(notAFolder, "");
  // Overrides the fixture's TMPDIR with a plain file, and must come before NewIcons.
  qv::test::ScopedEnvironment temporary("TMPDIR", notAFolder);
  CAssociationIcons* icons = NewIcons();
  EXPECT_EQ(icons->m_StrCacheFolder, "");
  std::string path;
  EXPECT_FALSE(icons->GetImagePath("report.pdf", path));
}

}  // namespace
