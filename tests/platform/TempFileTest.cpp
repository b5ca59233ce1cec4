/*
 * Creates temporary files in scratch folders and checks their names, modes and lifetime. The names
 * carry a hexadecimal counter that goes up by one per attempt, so a test reads it from one created
 * name and predicts the names that follow. With that, files and links can be put in the way before
 * the next call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>

#include "platform/Format.h"
#include "platform/TempFile.h"
#include "platform/UserFolders.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

// The counter value in a name "<prefix>_sy<hex>.<extension>".
uint64_t CounterOf(const std::string& name) {
  std::smatch match;
  const std::regex pattern("_sy([0-9A-F]+)\\.[^.]*$");
  // UINT64_MAX marks a name without the pattern; the digits are read as base 16, so "_syFF.tmp"
  // gives 255.
  if (!std::regex_search(name, match, pattern)) return UINT64_MAX;
  return std::strtoull(match[1].str().c_str(), nullptr, 16);
}

TEST(TempFile, NamesFollowThePatternAndTwoInARowDiffer) {
  const ScratchFolder scratch;
  const std::string prefix = scratch / "job";
  std::string first;
  std::string second;
  ASSERT_EQ(CreateUniqueTempFile(first, prefix, ""), S_OK);
  ASSERT_EQ(CreateUniqueTempFile(second, prefix, "xml"), S_OK);
  // The start of the counter is read from the first name, not assumed, since earlier calls in the
  // process may have moved it.
  const uint64_t counter = CounterOf(first);
  EXPECT_EQ(first, prefix + Format("_sy%llX.tmp", static_cast<unsigned long long>(counter)));
  EXPECT_EQ(second, prefix + Format("_sy%llX.xml", static_cast<unsigned long long>(counter + 1)));
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TempFile, PlantedFilesAndLinksAreNeitherTruncatedNorFollowed) {
  const ScratchFolder scratch;
  const std::string prefix = scratch / "t";
  std::string probe;
  ASSERT_EQ(CreateUniqueTempFile(probe, prefix, "tmp"), S_OK);
  // The probe file shows where the counter stands, so the names of the next attempts are known.
  const uint64_t next = CounterOf(probe) + 1;
  auto nameAt = [&](uint64_t counter) {
    return prefix + Format("_sy%llX.tmp", static_cast<unsigned long long>(counter));
  };
  // The next two names are taken: a file with content, and a link to a victim
  // file, and one to a name that does not exist yet.
  const std::string victim = scratch / "victim";
  const std::string notYet = scratch / "not-yet";
  test::WriteFile(nameAt(next), "someone else's data");
  test::WriteFile(victim, "victim");
  ASSERT_EQ(symlink(victim.c_str(), nameAt(next + 1).c_str()), 0);
  // A dangling link matters on its own: creating through it would make the file it points to,
  // which the lstat at the end rules out.
  ASSERT_EQ(symlink(notYet.c_str(), nameAt(next + 2).c_str()), 0);

  std::string name;
  ASSERT_EQ(CreateUniqueTempFile(name, prefix, "tmp"), S_OK);
  // Three taken names are skipped, so the fourth candidate is the one created.
  EXPECT_EQ(name, nameAt(next + 3));
  EXPECT_EQ(test::ReadFile(nameAt(next)), "someone else's data");
  EXPECT_EQ(test::ReadFile(victim), "victim");
  struct stat info {};
  EXPECT_NE(lstat(notYet.c_str(), &info), 0);
}

TEST(TempFile, AMissingFolderAnswersTheSystemError) {
  const ScratchFolder scratch;
  std::string name;
  EXPECT_EQ(CreateUniqueTempFile(name, scratch / "missing/t", "tmp"), HResultFromErrno(ENOENT));
}

TEST(TempFile, TempFolderNamesLieInTheUsersPrivateTempFolder) {
  const ScratchFolder scratch;
  const test::ScopedEnvironment tmp("TMPDIR", scratch.Path());
  std::string folder;
  // The folder is asked for, not built from TMPDIR, because a runtime folder in the environment
  // takes precedence over it.
  ASSERT_EQ(UserTempFolder(folder), S_OK);
  std::string name;
  ASSERT_EQ(CreateTempFileInTempFolder(name, "dat"), S_OK);
  EXPECT_EQ(name.rfind(folder + "/_sy", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".dat");
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0);
}

// A read-only file, as a copy of a read-only item leaves it, goes too.
TEST(TempFile, AScopedFileIsGoneWhenItsOwnerIsEvenWhenReadOnly) {
  const ScratchFolder scratch;
  const test::ScopedEnvironment tmp("TMPDIR", scratch.Path());
  for (const bool readOnly : {false, true}) {
    std::string name;
    {
      ScopedTempFile file;
      ASSERT_EQ(file.Create("dat"), S_OK);
      // The path is copied out because the owner is gone when the block ends, and the check after
      // it still needs the name.
      name = file.Path();
      ASSERT_EQ(access(name.c_str(), F_OK), 0) << name;
      if (readOnly) {
        ASSERT_EQ(chmod(name.c_str(), 0400), 0);
      }
    }
    EXPECT_NE(access(name.c_str(), F_OK), 0) << name;
  }
}

}  // namespace
}  // namespace qv
