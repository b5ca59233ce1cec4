/*
 * Moves real files and folders to the trash through MoveToTrash and inspects what arrives in the
 * trash folder of a scratch home. The home is put in place once for the whole program, so the
 * tests share one trash and must leave it usable for each other. Each test works in its own folder
 * below that home.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Trash.h"
#include "tests/support/Files.h"
#include "tests/support/TrashHome.h"

namespace qv {
namespace {

using test::ScratchTrashHome;

// Registered during static initialization, so the scratch home is set before the first test can
// make GLib look up its folders. Googletest owns the object and deletes it.
[[maybe_unused]] testing::Environment* const scratchTrashHome =
    testing::AddGlobalTestEnvironment(new ScratchTrashHome);

using qv::test::PathExists;

class Trash : public testing::Test {
 protected:
  void SetUp() override {
    // If GLib had already cached other folders, the tests would write to the user's real trash; a
    // failed assertion here keeps the test body from running.
    ASSERT_EQ(std::string(g_get_home_dir()), ScratchTrashHome::Home());
    ASSERT_EQ(std::string(g_get_user_data_dir()), ScratchTrashHome::Home() + "/data");
    work_ = ScratchTrashHome::Home() + "/work-" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(work_.c_str(), 0755);
  }
  std::string Work(const std::string& name) const { return work_ + "/" + name; }
  static std::string TrashFolder() { return ScratchTrashHome::TrashFolder(); }

  // The trash entry's info file names the original path and the deletion time.
  static void ExpectTrashed(const std::string& original, const std::string& name) {
    // The name must not have been trashed before in this run, as a second entry of the same name
    // would be stored under another one.
    EXPECT_FALSE(PathExists(original));
    EXPECT_TRUE(PathExists(TrashFolder() + "/files/" + name)) << name;
    const std::string info = test::ReadFile(TrashFolder() + "/info/" + name + ".trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("\nPath=" + original + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
  }

 private:
  std::string work_;
};

TEST_F(Trash, MovesAFileToTheTrash) {
  test::WriteFile(Work("report.txt"), "content");
  ASSERT_EQ(MoveToTrash(Work("report.txt")), S_OK);
  ExpectTrashed(Work("report.txt"), "report.txt");
  EXPECT_EQ(test::ReadFile(TrashFolder() + "/files/report.txt"), "content");
}

TEST_F(Trash, MovesAFolderGivenWithATrailingSeparator) {
  mkdir(Work("album").c_str(), 0755);
  test::WriteFile(Work("album/photo.jpg"), "jpg");
  ASSERT_EQ(MoveToTrash(Work("album/")), S_OK);
  ExpectTrashed(Work("album"), "album");
  EXPECT_EQ(test::ReadFile(TrashFolder() + "/files/album/photo.jpg"), "jpg");
}

TEST_F(Trash, LongPathsGoToTheTrashToo) {
  std::string path = Work("");
  // Six levels of 60 letters and a separator add 366 bytes, which puts the path above the 300
  // asserted below.
  for (int level = 0; level < 6; ++level) {
    path += std::string(60, static_cast<char>('a' + level)) + "/";
    mkdir(path.c_str(), 0755);
  }
  const std::string file = path + "deep.txt";
  ASSERT_GT(file.size(), 300u);
  test::WriteFile(file, "deep");
  ASSERT_EQ(MoveToTrash(file), S_OK);
  ExpectTrashed(file, "deep.txt");
}

TEST_F(Trash, AMissingPathCountsAsTrashed) { EXPECT_EQ(MoveToTrash(Work("never-there")), S_OK); }

TEST_F(Trash, WhenTheTrashCannotTakeTheFileItStaysAndTheFailureIsAnswered) {
  // A file where the trash folder belongs keeps the trash from being made.
  const std::string moved = TrashFolder() + ".aside";
  // The trash folder exists only if an earlier test made it, so both states are accepted.
  ASSERT_TRUE(!PathExists(TrashFolder()) || rename(TrashFolder().c_str(), moved.c_str()) == 0);
  // The data folder may be missing when this test runs alone; if it is there already, the failure
  // of mkdir does no harm.
  mkdir((ScratchTrashHome::Home() + "/data").c_str(), 0700);
  test::WriteFile(TrashFolder(), "not a folder");
  ASSERT_EQ(test::ReadFile(TrashFolder()), "not a folder");
  test::WriteFile(Work("precious.txt"), "precious");
  std::string failureText;
  const HRESULT hr = MoveToTrash(Work("precious.txt"), &failureText);
  // The shared trash is put back before the results are checked, so later tests find it as it was
  // whatever the outcome here.
  unlink(TrashFolder().c_str());
  if (PathExists(moved)) rename(moved.c_str(), TrashFolder().c_str());
  EXPECT_NE(hr, S_OK);
  EXPECT_FALSE(failureText.empty());
  EXPECT_EQ(test::ReadFile(Work("precious.txt")), "precious");
}

}  // namespace
}  // namespace qv
