#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/XmlWriter.h"
#include "tests/platform/XmlTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallDisk.h"

namespace qv {
namespace {

using test::ReadFile;
using test::ScratchFolder;

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A document of about `size` bytes written through the XML writer into `sink`.
bool WriteDocument(OutputSink& sink, size_t size) {
  XmlWriter writer(sink);
  bool written = writer.StartDocument() && writer.StartElement("Quelvar");
  for (size_t bytes = 0; written && bytes < size; bytes += 40)
    written = writer.StartElement("s", {{"k", "m_sName"}, {"v", "0123456789abcdef"}}) &&
              writer.EndElement();
  return written && writer.EndElement() && writer.EndDocument();
}

TEST(AtomicFile, CreatesAndReplacesFilesWithTheGivenMode) {
  ScratchFolder folder;
  const std::string path = folder / "default settings.xml";
  const mode_t umaskBefore = umask(022);
  const struct {
    const char* content;
    unsigned mode;
    FolderFlush folder;
  } cases[] = {{"first", 0600u, FolderFlush::Wait},
               {"second, longer", 0644u, FolderFlush::Wait},
               {"third", 0600u, FolderFlush::Skip}};
  for (const auto& [content, mode, flush] : cases) {
    AtomicFile file(path, mode);
    ASSERT_TRUE(file.Open() && file.Write(content, strlen(content)) && file.Commit(flush))
        << file.ErrorText();
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(file.ErrorCode(), 0u);
  }
  umask(umaskBefore);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"default settings.xml"});
}

TEST(AtomicFile, WorksForTheLongestNames) {
  ScratchFolder folder;
  std::string name(251, 'n');
  name += "\xF0\x9F\x98\x80";  // 255 bytes, cut on a character boundary for the temporary name
  AtomicFile file(folder / name);
  ASSERT_TRUE(file.Open() && file.Write("x", 1) && file.Commit()) << file.ErrorText();
  EXPECT_EQ(ReadFile(folder / name), "x");
}

TEST(AtomicFile, AnUnfinishedWriteLeavesTheOldFile) {
  ScratchFolder folder;
  const std::string path = folder / "profile.xml";
  test::WriteFile(path, "old content");
  {
    AtomicFile file(path);
    ASSERT_TRUE(file.Open() && file.Write("new", 3));
    EXPECT_EQ(folder.Names().size(), 2u);
  }
  EXPECT_EQ(ReadFile(path), "old content");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"profile.xml"});
}

TEST(AtomicFile, TheTemporaryFilesOfAWriterThatDiedAreRemovedByName) {
  ScratchFolder folder;
  const std::string path = folder / "metadata.xml";
  test::WriteFile(path, "old content");
  // Another process dies between writing and committing: no destructor runs.
  const pid_t writer = fork();
  if (writer == 0) {
    AtomicFile file(path);
    _exit(file.Open() && file.Write("new", 3) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(folder.Names().size(), 2u);
  const std::vector<std::string> others = {".metadata.xml.chunk.tmp",
                                           ".other.xml.0123456789abcdef.tmp",
                                           ".metadata.xml.0123456789abcdef.tmp.kept"};
  for (const std::string& name : others) test::WriteFile(folder / name, "not ours");

  RemoveLeftTemporaries(path);
  std::vector<std::string> left = folder.Names();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = others;
  expected.push_back("metadata.xml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(ReadFile(path), "old content");
}

TEST(AtomicFile, AFailedReplaceRemovesTheTemporaryFile) {
  ScratchFolder folder;
  const std::string path = folder / "taken";
  std::filesystem::create_directories(path + "/inside");
  AtomicFile file(path);
  ASSERT_TRUE(file.Open() && file.Write("x", 1));
  EXPECT_FALSE(file.Commit());
  EXPECT_NE(file.ErrorCode(), 0u);
  EXPECT_NE(file.ErrorText().find("taken"), std::string::npos);
  EXPECT_FALSE(file.Write("y", 1));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken"});

  AtomicFile missing(folder / "no/such/folder");
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(missing.ErrorCode(), 2u);  // ENOENT
}

// The registry writes its values by name inside a key folder it holds open.
TEST(AtomicFile, ReplacesAFileByNameInAnOpenFolder) {
  ScratchFolder folder;
  test::WriteFile(folder / "value.sz", "old");
  const int fd = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    AtomicFile unfinished(fd, "value.sz");
    ASSERT_TRUE(unfinished.Open() && unfinished.Write("half", 4));
  }
  EXPECT_EQ(ReadFile(folder / "value.sz"), "old");
  AtomicFile file(fd, "value.sz");
  EXPECT_TRUE(file.Open() && file.Write("new", 3) && file.Commit()) << file.ErrorText();
  close(fd);
  EXPECT_EQ(ReadFile(folder / "value.sz"), "new");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"value.sz"});
}

TEST(AtomicFile, ADocumentThatFailsMidwayLeavesTheOldFile) {
  ScratchFolder folder;
  const std::string path = folder / "metadata.xml";
  test::WriteFile(path, "old document");
  {
    AtomicFile file(path);
    ASSERT_TRUE(file.Open());
    test::FailingSink failing(file, 20000);
    EXPECT_FALSE(WriteDocument(failing, 100000));
  }
  EXPECT_EQ(ReadFile(path), "old document");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"metadata.xml"});
}

TEST(AtomicFile, AFullDiskLeavesTheOldFile) {
  ScratchFolder folder;
  const test::SmallDisk small(folder / "disk");
  if (!small.mounted) GTEST_SKIP() << "a small file system cannot be mounted here";
  const std::string& disk = small.path;
  const std::string path = disk + "/default profile.xml";
  test::WriteFile(path, "old profile");
  {
    AtomicFile file(path);
    ASSERT_TRUE(file.Open());
    const bool written = WriteDocument(file, 256 * 1024);
    EXPECT_FALSE(written && file.Commit());
    EXPECT_EQ(file.ErrorCode(), 112u);  // not enough space on the disk
  }
  EXPECT_EQ(ReadFile(path), "old profile");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"default profile.xml"});
}

}  // namespace
}  // namespace qv
