/*
 * Checks how temporary files are named and created, and how CTempFile cleans up. Names contain a
 * counter in hexadecimal that rises with each attempt, so the tests read it from one created name
 * with CounterOf and predict the following names with NameAt. This relies on nothing else creating
 * such files in the process between two calls.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>

#include "framework/system/SystemTempFiles.h"
#include "platform/Format.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Files.h"

namespace {

using qv::test::ScratchFolder;

// The counter of a name "<prefix>_sy<hex>.<extension>" made with this prefix.
uint64_t CounterOf(const std::string& name, const std::string& prefix) {
  // The 3 skips "_sy". Parsing stops at the dot, so "job_sy1F.tmp" with prefix "job" gives 0x1F =
  // 31.
  const std::string rest = name.substr(prefix.size() + 3);
  return std::strtoull(rest.c_str(), nullptr, 16);
}

std::string NameAt(const std::string& prefix, uint64_t counter, const char* extension) {
  return prefix + qv::Format("_sy%" PRIX64 ".%s", counter, extension);
}

TEST(SystemTempFiles, NamesFollowThePatternWithTheNextCounterValue) {
  const ScratchFolder scratch;
  const std::string prefix = scratch / "job";
  std::string first;
  std::string second;
  // An empty extension falls back to "tmp", as the expected name below shows.
  ASSERT_EQ(CreateTempFile(first, prefix, ""), qv::S_OK);
  ASSERT_EQ(CreateTempFile(second, prefix, "xml"), qv::S_OK);
  const uint64_t counter = CounterOf(first, prefix);
  EXPECT_EQ(first, NameAt(prefix, counter, "tmp"));
  EXPECT_EQ(second, NameAt(prefix, counter + 1, "xml"));
}

TEST(SystemTempFiles, APlantedFileOrLinkIsNeitherTruncatedNorFollowed) {
  const ScratchFolder scratch;
  const std::string prefix = scratch / "t";
  std::string probe;
  ASSERT_EQ(CreateTempFile(probe, prefix, "tmp"), qv::S_OK);
  // The next two names are occupied in advance, one by a file and one by a link. Creation has to
  // pass over both and arrive at next + 2.
  const uint64_t next = CounterOf(probe, prefix) + 1;
  const std::string victim = scratch / "victim";
  qv::test::WriteFile(NameAt(prefix, next, "tmp"), "someone else's data");
  qv::test::WriteFile(victim, "victim");
  ASSERT_EQ(symlink(victim.c_str(), NameAt(prefix, next + 1, "tmp").c_str()), 0);

  std::string name;
  ASSERT_EQ(CreateTempFile(name, prefix, "tmp"), qv::S_OK);
  EXPECT_EQ(name, NameAt(prefix, next + 2, "tmp"));
  EXPECT_EQ(qv::test::ReadFile(NameAt(prefix, next, "tmp")), "someone else's data");
  EXPECT_EQ(qv::test::ReadFile(victim), "victim");
  struct stat info {};
  // lstat does not follow links, so a link under this name would not pass as a regular file.
  ASSERT_EQ(lstat(name.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SystemTempFiles, TempFolderNamesAndItsFailure) {
  const ScratchFolder scratch;
  {
    // The inner block limits this TMPDIR value to the first half of the test.
    const qv::test::ScopedEnvironment tmp("TMPDIR", scratch.Path());
    std::string first;
    std::string second;
    ASSERT_EQ(CreateTempFileName(first, ""), qv::S_OK);
    ASSERT_EQ(CreateTempFileName(second, ""), qv::S_OK);
    EXPECT_EQ(first.rfind(scratch.Path() + "/", 0), 0u) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
  }
  qv::test::WriteFile(scratch / "file", "x");
  const qv::test::ScopedEnvironment tmp("TMPDIR", scratch / "file");
  std::string name = "unchanged";
  // TMPDIR names a file here, not a folder. The result carries Win32 code 3, path not found, and
  // the name stays unchanged.
  EXPECT_EQ(static_cast<uint32_t>(CreateTempFileName(name, "tmp")), 0x80070003u);
  EXPECT_EQ(name, "unchanged");
}

TEST(SystemTempFiles, TheRecordClosesItsHandleAndDeletesItsFile) {
  const ScratchFolder scratch;
  int handle = -1;
  std::string name;
  {
    CTempFile file;
    ASSERT_EQ(CreateTempFile(file.m_strName, scratch / "r", "tmp"), qv::S_OK);
    // Mode 0400 shows that a read-only file is deleted too.
    chmod(file.m_strName.c_str(), 0400);
    // The descriptor number is copied out because the record is gone when it is checked.
    file.m_hFile = handle = open(file.m_strName.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    name = file.m_strName;
  }
  struct stat info {};
  EXPECT_NE(lstat(name.c_str(), &info), 0);
  // F_GETFD on a closed descriptor fails with EBADF; errno is read before another call can change
  // it.
  EXPECT_EQ(fcntl(handle, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  { CTempFile nothing; }
}

}  // namespace
