/*
 * Lists a folder's entry names and tells folders, files and missing paths apart, using real
 * entries and links in a scratch folder. Listing reports a link by its own name, while the kind of
 * a path is that of the link's target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/FolderListing.h"
#include "platform/PathKind.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

TEST(FolderListing, ListsEveryEntryButTheDotEntries) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "sub");
  fs::create_directory(scratch / ".hidden");
  WriteFile(scratch / "file.txt", "x");
  fs::create_symlink(scratch / "sub", scratch / "link");
  // The name already in the vector shows that listing appends and does not clear.
  std::vector<std::string> names{"kept"};
  ASSERT_EQ(ListFolderNames(scratch.Path(), names), S_OK);
  // A folder gives its names in no fixed order, so they are sorted, leaving out the first one to
  // check that it kept its place.
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept", ".hidden", "file.txt", "link", "sub"}));
}

TEST(FolderListing, AMissingFolderOrAFileFails) {
  ScratchFolder scratch;
  WriteFile(scratch / "file.txt", "x");
  // The last path is empty and must fail too, not stand for the current folder.
  for (const std::string& path : {scratch / "missing", scratch / "file.txt", std::string()}) {
    std::vector<std::string> names;
    EXPECT_NE(ListFolderNames(path, names), S_OK) << path;
    EXPECT_TRUE(names.empty());
  }
}

TEST(PathKindTest, FoldersFilesAndWhatIsMissing) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "sub");
  WriteFile(scratch / "file.txt", "x");
  fs::create_symlink(scratch / "sub", scratch / "folder-link");
  fs::create_symlink(scratch / "file.txt", scratch / "file-link");
  fs::create_symlink(scratch / "gone", scratch / "broken-link");
  const struct {
    std::string path;
    PathKind kind;
  } cases[] = {
      {scratch / "sub", PathKind::Folder},          {scratch / "folder-link", PathKind::Folder},
      {scratch / "file.txt", PathKind::File},       {scratch / "file-link", PathKind::File},
      {scratch / "broken-link", PathKind::Missing}, {scratch / "missing", PathKind::Missing},
      {scratch / "file.txt/x", PathKind::Missing},  {"", PathKind::Missing},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfPath(c.path), c.kind) << c.path;
}

}  // namespace
}  // namespace qv::test
