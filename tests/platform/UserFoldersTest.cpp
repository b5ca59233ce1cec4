/*
 * Checks where the user's configuration, data, cache, runtime and temporary folders lie, by
 * setting the environment variables that decide it for one scope at a time. For the temporary
 * folder the tests also look at the disk: it must be a real folder, owned by this user and closed
 * to others. The last test occupies the predictable name beforehand and expects a different
 * folder, or a refusal for the runtime folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// An empty optional means that the variable is unset for the case, which differs from setting it
// to an empty text.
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
    // The three guards live for one pass of the loop, so each case starts from the original
    // environment.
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
  // The sixth field of the account's passwd entry is its home folder, which gives an expected
  // value independent of HOME.
  const std::string accountHome = test::ToolOutput("getent passwd $(id -u) | cut -d: -f6");
  const ScopedEnvironment home("HOME", std::nullopt);
  const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  std::string path;
  ASSERT_EQ(UserConfigFolder(path), S_OK);
  EXPECT_EQ(path, accountHome + "/.config/quelvar");
}

// The folder is a real folder of this user that nobody else may enter.
void ExpectPrivateFolder(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link to a private folder fails the folder check below.
  ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
  EXPECT_EQ(info.st_uid, geteuid()) << path;
  EXPECT_EQ(info.st_mode & 0777, 0700u) << path;
}

// The name depends only on the user id, so other accounts can predict it; the tests use it both as
// a prefix and as the name to occupy.
std::string FixedUserName() { return "quelvar-" + std::to_string(geteuid()); }

TEST(UserFolders, WithoutARuntimeFolderTheTempFolderIsOneMadeForThisProcess) {
  const ScratchFolder scratch;
  const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
  const ScopedEnvironment tmp("TMPDIR", scratch.Path());
  std::string path;
  ASSERT_EQ(UserTempFolder(path), S_OK);
  EXPECT_EQ(path.rfind(scratch / (FixedUserName() + "-"), 0), 0u) << path;
  // The 7 stands for a dash and six further characters, as in "quelvar-1000-" followed by six.
  EXPECT_EQ(path.size(), (scratch / FixedUserName()).size() + 7) << path;
  ExpectPrivateFolder(path);
  std::string again;
  // The folder is made once per process, so a second call must answer the same path instead of
  // making another.
  ASSERT_EQ(UserTempFolder(again), S_OK);
  EXPECT_EQ(again, path);
}

TEST(UserFolders, TheTempFolderLiesBelowThePrivateRuntimeFolder) {
  const ScratchFolder scratch;
  const std::string runtimeFolder = scratch / "run";
  ASSERT_EQ(mkdir(runtimeFolder.c_str(), 0700), 0);
  const ScopedEnvironment runtime("XDG_RUNTIME_DIR", runtimeFolder);
  // TMPDIR points elsewhere, so the expected path proves that the runtime folder wins.
  const ScopedEnvironment tmp("TMPDIR", scratch / "tmp");
  std::string path;
  ASSERT_EQ(UserTempFolder(path), S_OK);
  EXPECT_EQ(path, runtimeFolder + "/quelvar/temp");
  ExpectPrivateFolder(runtimeFolder + "/quelvar");
  ExpectPrivateFolder(path);
  // One of this user's own opened to others is closed again.
  chmod(path.c_str(), 0777);
  // Asking again brings the mode from 0777 back to 0700, so the call checks an existing folder as
  // well as making a missing one.
  ASSERT_EQ(UserTempFolder(path), S_OK);
  ExpectPrivateFolder(path);
}

// Whatever holds the name another account could take first, this user still
// gets a temporary folder of its own.
TEST(UserFolders, ATempFolderNameTakenFirstIsNoDeadEnd) {
  const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
  // Returns descriptions paired with actions, so that nothing is placed until the loop has cleared
  // the name.
  const auto planted = [](const std::string& name) {
    return std::vector<std::pair<const char*, std::function<void()>>>{
        {"a link", [name] { symlink("/", name.c_str()); }},
        {"a file", [name] { test::WriteFile(name, "x"); }},
        {"another account's folder",
         [name] {
           mkdir(name.c_str(), 0777);
           // Giving a folder to another account takes privilege; 65534 is by convention the id of
           // nobody.
           if (chown(name.c_str(), 65534, 65534) != 0) std::perror("chown");
         }},
    };
  };
  for (const bool asRuntime : {false, true}) {
    const ScratchFolder scratch;
    const ScopedEnvironment tmp("TMPDIR", scratch.Path());
    const std::string name = scratch / FixedUserName();
    for (const auto& [what, plant] : planted(name)) {
      // Clears what the previous round left, without following a link; on the first round there is
      // nothing to remove, which is no error.
      std::filesystem::remove(name);
      plant();
      std::string path;
      // The runtime folder has to be found by other processes under its fixed name, so a private
      // substitute would be useless and the call is refused instead.
      if (asRuntime) {
        // Files for this user's processes to find each other go without.
        EXPECT_EQ(UserRuntimeFolder(path), kAccessDenied) << what;
        continue;
      }
      ASSERT_EQ(UserTempFolder(path), S_OK) << what;
      EXPECT_NE(path, name) << what;
      ExpectPrivateFolder(path);
    }
  }
}

}  // namespace
}  // namespace qv
