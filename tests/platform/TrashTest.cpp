#include "platform/Trash.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "tests/platform/TestSupport.h"

namespace qv {
namespace {

using test::ScratchFolder;

// GIO reads the home and data folders once per process, so the scratch trash
// is put in place before any test runs.
class ScratchTrashHome : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<ScratchFolder>();
    setenv("HOME", folder_->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (*folder_ / "data").c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }
  static std::string Home() { return getenv("HOME"); }

 private:
  std::unique_ptr<ScratchFolder> folder_;
};

[[maybe_unused]] testing::Environment* const scratchTrashHome =
    testing::AddGlobalTestEnvironment(new ScratchTrashHome);

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

class Trash : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::string(g_get_home_dir()), ScratchTrashHome::Home());
    ASSERT_EQ(std::string(g_get_user_data_dir()), ScratchTrashHome::Home() + "/data");
    work_ = ScratchTrashHome::Home() + "/work-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(work_.c_str(), 0755);
  }
  std::string Work(const std::string& name) const { return work_ + "/" + name; }
  static std::string TrashFolder() { return ScratchTrashHome::Home() + "/data/Trash"; }

  // The trash entry's info file names the original path and the deletion time.
  static void ExpectTrashed(const std::string& original, const std::string& name) {
    EXPECT_FALSE(Exists(original));
    EXPECT_TRUE(Exists(TrashFolder() + "/files/" + name)) << name;
    const std::string info = test::ReadTextFile(TrashFolder() + "/info/" + name + ".trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("\nPath=" + original + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
  }

 private:
  std::string work_;
};

TEST_F(Trash, MovesAFileToTheTrash) {
  test::WriteTextFile(Work("report.txt"), "content");
  ASSERT_EQ(MoveToTrash(Work("report.txt")), kHrOk);
  ExpectTrashed(Work("report.txt"), "report.txt");
  EXPECT_EQ(test::ReadTextFile(TrashFolder() + "/files/report.txt"), "content");
}

TEST_F(Trash, MovesAFolderGivenWithATrailingSeparator) {
  mkdir(Work("album").c_str(), 0755);
  test::WriteTextFile(Work("album/photo.jpg"), "jpg");
  ASSERT_EQ(MoveToTrash(Work("album/")), kHrOk);
  ExpectTrashed(Work("album"), "album");
  EXPECT_EQ(test::ReadTextFile(TrashFolder() + "/files/album/photo.jpg"), "jpg");
}

TEST_F(Trash, LongPathsGoToTheTrashToo) {
  std::string path = Work("");
  for (int level = 0; level < 6; ++level) {
    path += std::string(60, static_cast<char>('a' + level)) + "/";
    mkdir(path.c_str(), 0755);
  }
  const std::string file = path + "deep.txt";
  ASSERT_GT(file.size(), 300u);
  test::WriteTextFile(file, "deep");
  ASSERT_EQ(MoveToTrash(file), kHrOk);
  ExpectTrashed(file, "deep.txt");
}

TEST_F(Trash, AMissingPathCountsAsTrashed) {
  EXPECT_EQ(MoveToTrash(Work("never-there")), kHrOk);
}

TEST_F(Trash, WhenTheTrashCannotTakeTheFileItStaysAndTheFailureIsAnswered) {
  // A file where the trash folder belongs keeps the trash from being made.
  const std::string moved = TrashFolder() + ".aside";
  ASSERT_TRUE(!Exists(TrashFolder()) || rename(TrashFolder().c_str(), moved.c_str()) == 0);
  mkdir((ScratchTrashHome::Home() + "/data").c_str(), 0700);
  test::WriteTextFile(TrashFolder(), "not a folder");
  ASSERT_EQ(test::ReadTextFile(TrashFolder()), "not a folder");
  test::WriteTextFile(Work("precious.txt"), "precious");
  std::string failureText;
  const HResult hr = MoveToTrash(Work("precious.txt"), &failureText);
  unlink(TrashFolder().c_str());
  if (Exists(moved)) rename(moved.c_str(), TrashFolder().c_str());
  EXPECT_NE(hr, kHrOk);
  EXPECT_FALSE(failureText.empty());
  EXPECT_EQ(test::ReadTextFile(Work("precious.txt")), "precious");
}

}  // namespace
}  // namespace qv
