#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/UserFolders.h"
#include "tests/support/AccessDenied.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScopedEnvironment;
using test::ScratchFolder;

using test::kAccessDenied;

struct Environment {
  std::optional<std::string> home;
  std::optional<std::string> config;
  std::optional<std::string> cache;
};

TEST(UserFolders, FollowTheXdgVariablesWithHomeAsFallback) {
  struct Case {
    Environment env;
    const char* config;
    const char* data;
    const char* cache;
  } cases[] = {
      {{"/home/u", std::nullopt, std::nullopt},
       "/home/u/.config/quelvar",
       "/home/u/.config/quelvar/_QUELVAR",
       "/home/u/.cache/quelvar"},
      {{"/home/u", "/x/conf", "/y/cache/"},
       "/x/conf/quelvar",
       "/x/conf/quelvar/_QUELVAR",
       "/y/cache/quelvar"},
      // Relative values are ignored.
      {{"/home/u", "conf", "cache"},
       "/home/u/.config/quelvar",
       "/home/u/.config/quelvar/_QUELVAR",
       "/home/u/.cache/quelvar"},
  };
  for (const auto& c : cases) {
    const ScopedEnvironment home("HOME", c.env.home);
    const ScopedEnvironment config("XDG_CONFIG_HOME", c.env.config);
    const ScopedEnvironment cache("XDG_CACHE_HOME", c.env.cache);
    std::string path;
    ASSERT_EQ(UserConfigFolder(path), S_OK);
    EXPECT_EQ(path, c.config);
    ASSERT_EQ(UserDataFolder(path), S_OK);
    EXPECT_EQ(path, c.data);
    ASSERT_EQ(UserCacheFolder(path), S_OK);
    EXPECT_EQ(path, c.cache);
  }
}

TEST(UserFolders, WithoutHomeVariableTheAccountsHomeIsUsed) {
  const std::string accountHome = test::ToolOutput("getent passwd $(id -u) | cut -d: -f6");
  const ScopedEnvironment home("HOME", std::nullopt);
  const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  std::string path;
  ASSERT_EQ(UserConfigFolder(path), S_OK);
  EXPECT_EQ(path, accountHome + "/.config/quelvar");
}

TEST(UserFolders, TempFolderIsCreatedPrivate) {
  const ScratchFolder scratch;
  const ScopedEnvironment tmp("TMPDIR", scratch.Path());
  std::string path;
  ASSERT_EQ(UserTempFolder(path), S_OK);
  EXPECT_EQ(path, scratch / ("quelvar-" + std::to_string(geteuid())));
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // An existing folder of this user opened to others is closed again.
  chmod(path.c_str(), 0777);
  std::string again;
  ASSERT_EQ(UserTempFolder(again), S_OK);
  EXPECT_EQ(again, path);
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UserFolders, TempFolderPlantedByOthersIsRefused) {
  const ScratchFolder scratch;
  const ScopedEnvironment tmp("TMPDIR", scratch.Path());
  const std::string name = scratch / ("quelvar-" + std::to_string(geteuid()));
  const std::string elsewhere = scratch / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), name.c_str()), 0);
  std::string path;
  EXPECT_EQ(UserTempFolder(path), kAccessDenied);
  unlink(name.c_str());
  test::WriteFile(name, "x");
  EXPECT_EQ(UserTempFolder(path), kAccessDenied);
  unlink(name.c_str());
  ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
  if (chown(name.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root to give a folder away";
  EXPECT_EQ(UserTempFolder(path), kAccessDenied);
}

}  // namespace
}  // namespace qv
