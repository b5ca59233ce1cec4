/*
 * Exercises folder-tree deletion, single deletions and moves to the trash against real files on
 * disk. The plain tests each work in a ScratchFolder of their own. The trash tests share one
 * ScratchTrashHome, registered as a global gtest environment, and the fixture gives each of them a
 * work folder there named after the test. Because that trash is shared, a test that puts something
 * in its place has to restore it.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/system/SystemDeletion.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Files.h"
#include "tests/support/TrashHome.h"

namespace {

using qv::test::ScratchFolder;
using qv::test::ScratchTrashHome;

// Registration happens during static initialization, ahead of the tests. gtest takes ownership of
// the environment, so nothing deletes it here.
[[maybe_unused]] testing::Environment* const scratchTrashHome =
    testing::AddGlobalTestEnvironment(new ScratchTrashHome);

using qv::test::PathExists;

TEST(SystemDeletion, TreesGoWithReadOnlyPartsButLinksAreNotFollowed) {
  const ScratchFolder scratch;
  const std::string outside = scratch / "outside";
  mkdir(outside.c_str(), 0755);
  qv::test::WriteFile(outside + "/precious.txt", "precious");
  const std::string tree = scratch / "tree";
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/sub").c_str(), 0755);
  qv::test::WriteFile(tree + "/sub/locked.txt", "x");
  chmod((tree + "/sub/locked.txt").c_str(), 0444);
  // Without write permission on "sub" an ordinary user cannot remove its entries, so the deletion
  // has to deal with the folder's mode as well as the file's.
  chmod((tree + "/sub").c_str(), 0555);
  ASSERT_EQ(symlink(outside.c_str(), (tree + "/link").c_str()), 0);

  // The trailing slash is part of the case. "link" must go as a link, which the read of
  // precious.txt below confirms.
  EXPECT_EQ(DeleteFolderTree(tree + "/"), qv::S_OK);
  EXPECT_FALSE(PathExists(tree));
  EXPECT_EQ(qv::test::ReadFile(outside + "/precious.txt"), "precious");
  // A tree that does not exist counts as deleted, even when its parent is missing too.
  EXPECT_EQ(DeleteFolderTree(scratch / "never-there"), qv::S_OK);
  EXPECT_EQ(DeleteFolderTree(scratch / "never-there/below"), qv::S_OK);
}

TEST(SystemDeletion, SingleDeletionsAnswerSuccessAndTheHResult) {
  const ScratchFolder scratch;
  qv::test::WriteFile(scratch / "file", "x");
  mkdir((scratch / "empty").c_str(), 0755);
  mkdir((scratch / "full").c_str(), 0755);
  qv::test::WriteFile(scratch / "full/x", "x");
  // The rows depend on their order: the first removes "file" so that the second finds it missing,
  // and "empty" must still exist when DeleteFileHr refuses it. The codes wrap Win32 errors;
  // 0x80070091 carries 0x91 = 145, directory not empty.
  struct Case {
    bool (*remove)(std::string_view, qv::HRESULT&);
    std::string path;
    bool done;
    uint32_t hr;
  } cases[] = {
      {DeleteFileHr, scratch / "file", true, 0},
      {DeleteFileHr, scratch / "file", false, 0x80070002},
      {DeleteFileHr, scratch / "empty", false, 0x80070005},
      {RemoveDirectoryHr, scratch / "empty", true, 0},
      {RemoveDirectoryHr, scratch / "full", false, 0x80070091},
      {RemoveDirectoryHr, scratch / "missing", false, 0x80070002},
  };
  for (const auto& c : cases) {
    // Starting at 1 shows that a success really writes 0.
    qv::HRESULT hr = 1;
    EXPECT_EQ(c.remove(c.path, hr), c.done) << c.path;
    EXPECT_EQ(static_cast<uint32_t>(hr), c.hr) << c.path;
  }
}

class SystemTrash : public testing::Test {
 protected:
  void SetUp() override {
    // GLib keeps the data directory it first determined. If that were not the scratch home, this
    // stops the test before anything could land in the real trash.
    ASSERT_EQ(std::string(g_get_user_data_dir()), ScratchTrashHome::Home() + "/data");
    work_ = ScratchTrashHome::Home() + "/" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(work_.c_str(), 0755);
  }
  std::string Work(const std::string& name) const { return work_ + "/" + name; }

  // Checks both halves of a trashed item: the content under files/ and its record under info/. The
  // newlines around "Path=" make the whole line match, not just a part of a longer path.
  static void ExpectTrashed(const std::string& original, const std::string& name) {
    EXPECT_FALSE(PathExists(original));
    EXPECT_TRUE(PathExists(ScratchTrashHome::TrashFolder() + "/files/" + name)) << name;
    const std::string info =
        qv::test::ReadFile(ScratchTrashHome::TrashFolder() + "/info/" + name + ".trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("\nPath=" + original + "\n"), std::string::npos) << info;
  }

 private:
  std::string work_;
};

// Paths of 260 characters and more go to the trash like any other: they are
// never deleted permanently instead.
TEST_F(SystemTrash, LongPathsAndFoldersGoToTheTrash) {
  // Each name of 150 characters stays within the usual 255-byte limit for one name, while the two
  // together push the path past 300.
  std::string folder = Work(std::string(150, 'f'));
  mkdir(folder.c_str(), 0755);
  folder += "/" + std::string(150, 'g');
  mkdir(folder.c_str(), 0755);
  const std::string file = folder + "/long-path.txt";
  ASSERT_GE(file.size(), 300u);
  qv::test::WriteFile(file, "long");
  chmod(file.c_str(), 0444);
  ASSERT_EQ(ShellFileOperation(file), qv::S_OK);
  ExpectTrashed(file, "long-path.txt");

  mkdir(Work("album").c_str(), 0755);
  qv::test::WriteFile(Work("album/photo.jpg"), "jpg");
  // Passed with a trailing slash, the folder is still recorded as plain "album".
  ASSERT_EQ(ShellFileOperation(Work("album/")), qv::S_OK);
  ExpectTrashed(Work("album"), "album");
  EXPECT_EQ(ShellFileOperation(Work("never-there")), qv::S_OK);
}

TEST_F(SystemTrash, WhenTheTrashRefusesTheItemStaysAndTheDeleteFails) {
  const std::string trash = ScratchTrashHome::TrashFolder();
  const std::string aside = trash + ".aside";
  // The trash exists only if an earlier test made it. It is moved aside, not deleted, so its
  // content survives.
  ASSERT_TRUE(!PathExists(trash) || rename(trash.c_str(), aside.c_str()) == 0);
  // A file where the trash folder belongs keeps the trash from being made.
  mkdir((ScratchTrashHome::Home() + "/data").c_str(), 0700);
  qv::test::WriteFile(trash, "not a folder");
  ASSERT_EQ(qv::test::ReadFile(trash), "not a folder");
  qv::test::WriteFile(Work("precious.txt"), "precious");
  // The result is only stored here and judged after the shared trash folder is back in place.
  const qv::HRESULT hr = ShellFileOperation(Work("precious.txt"));
  unlink(trash.c_str());
  if (PathExists(aside)) rename(aside.c_str(), trash.c_str());
  EXPECT_TRUE(qv::Failed(hr)) << std::hex << hr;
  EXPECT_EQ(qv::test::ReadFile(Work("precious.txt")), "precious");
}

}  // namespace
