// A folder tree whose paths are longer than the kernel takes in one call
// (4,096 bytes), synchronised both ways from the command line: new files,
// changes and deletions at the bottom go across, and the replaced and
// deleted contents are kept as versions at the same depth. The test reaches
// the tree the same way, through folder handles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kDeepJob[] = "Deep";
constexpr auto kDeepRunLimit = 120s;
constexpr int kLevels = 24;  // of 200-byte names: paths of about 4,900 bytes below a side

// The folder names from a side down to the bottom folder.
std::vector<std::string> Chain() {
  std::vector<std::string> names;
  for (int level = 0; level < kLevels; ++level)
    names.push_back(std::string(200, static_cast<char>('a' + level % 26)));
  return names;
}

// A handle of `root` followed by `names`, made on the way when `make`; -1
// when a folder is missing.
int OpenFolder(const std::string& root, const std::vector<std::string>& names, bool make) {
  int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : names) {
    if (folder < 0) return -1;
    if (make) mkdirat(folder, name.c_str(), 0755);
    const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
  }
  return folder;
}

// Writes the file in the bottom folder and dates it `age` back.
void WriteAtBottom(const std::string& root, const std::string& name, const std::string& bytes,
                   std::chrono::seconds age) {
  const int folder = OpenFolder(root, Chain(), true);
  ASSERT_GE(folder, 0) << root;
  const int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0) << name;
  ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - age.count(), 0}};
  ASSERT_EQ(futimens(file, times), 0);
  close(file);
  close(folder);
}

// The bytes of the file in the bottom folder; nullopt when it is not there.
std::optional<std::string> ReadAtBottom(const std::string& root, const std::string& name) {
  const int folder = OpenFolder(root, Chain(), false);
  if (folder < 0) return std::nullopt;
  const int file = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
  close(folder);
  if (file < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  close(file);
  return bytes;
}

void RemoveAtBottom(const std::string& root, const std::string& name) {
  const int folder = OpenFolder(root, Chain(), false);
  ASSERT_GE(folder, 0) << root;
  EXPECT_EQ(unlinkat(folder, name.c_str(), 0), 0) << name;
  close(folder);
}

// The folders of the versions below "_QUELVAR/Versioning", one for each
// minute that kept some, each holding them at their paths.
std::vector<std::string> VersionFolders(const std::string& side) {
  std::vector<std::string> folders;
  const fs::path versioning = fs::path(side) / "_QUELVAR" / "Versioning";
  std::error_code none;
  if (!fs::is_directory(versioning, none)) return folders;
  for (const auto& entry : fs::directory_iterator(versioning)) folders.push_back(entry.path());
  return folders;
}

bool KeptAsVersion(const std::string& side, const std::string& name, const std::string& bytes) {
  for (const std::string& folder : VersionFolders(side))
    if (ReadAtBottom(folder, name) == bytes) return true;
  return false;
}

class DeepTreeRun : public testing::Test {
 protected:
  DeepTreeRun() {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(left_);
    fs::create_directories(right_);
  }

  void MakeJob() {
    ASSERT_EQ(qv::test::RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kDeepJob, left_, right_}), 0);
  }

  // The run's exit status; what it printed goes into `output_`.
  int Run() {
    const std::string outputPath = home_ / "output.txt";
    fs::remove(outputPath);
    const std::optional<int> code =
        qv::test::WaitForLauncher(qv::test::StartLauncher(kDeepJob, outputPath), kDeepRunLimit);
    output_ = qv::test::ReadFile(outputPath);
    EXPECT_TRUE(code.has_value()) << "the run did not end within " << kDeepRunLimit.count() << " s\n"
                                  << output_;
    return code.value_or(-1);
  }

  ScratchInstanceHome home_;
  std::string left_ = home_ / "left";
  std::string right_ = home_ / "right";
  std::string output_;
};

TEST_F(DeepTreeRun, PathsLongerThanOneCallTakesAreSynchronisedBothWays) {
  std::string bottom = left_;
  for (const std::string& name : Chain()) bottom += "/" + name;
  ASSERT_GT(bottom.size(), 4096u);
  WriteAtBottom(left_, "deep.txt", "deep\n", 2h);
  WriteAtBottom(left_, "gone.txt", "to be deleted\n", 2h);
  MakeJob();
  ASSERT_EQ(Run(), 0) << output_;
  EXPECT_EQ(ReadAtBottom(right_, "deep.txt"), "deep\n") << output_;
  EXPECT_EQ(ReadAtBottom(right_, "gone.txt"), "to be deleted\n") << output_;
  EXPECT_NE(output_.find(" 0 errors"), std::string::npos) << output_;

  // Back the other way: a change and a new file on the right, a deletion on
  // the left.
  WriteAtBottom(right_, "deep.txt", "deep, changed on the right\n", 1h);
  WriteAtBottom(right_, "back.txt", "new on the right\n", 1h);
  RemoveAtBottom(left_, "gone.txt");
  ASSERT_EQ(Run(), 0) << output_;
  EXPECT_EQ(ReadAtBottom(left_, "deep.txt"), "deep, changed on the right\n") << output_;
  EXPECT_EQ(ReadAtBottom(left_, "back.txt"), "new on the right\n") << output_;
  EXPECT_EQ(ReadAtBottom(right_, "gone.txt"), std::nullopt) << output_;
  EXPECT_TRUE(KeptAsVersion(left_, "deep.txt", "deep\n")) << output_;
  EXPECT_TRUE(KeptAsVersion(right_, "gone.txt", "to be deleted\n")) << output_;

  // Nothing is left to do.
  ASSERT_EQ(Run(), 0) << output_;
  EXPECT_NE(output_.find(" 0 copied; "), std::string::npos) << output_;
}

}  // namespace
