// Stored passwords in a scratch data folder, for an account of the machine
// that is only looked up, never changed.
#include "service/CredentialStore.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "service/Accounts.h"
#include "service/PamLogon.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

std::string FileBytes(const std::string& path) { return test::ReadFile(path); }

// The mask drops the file type bits and keeps the permissions. A path that cannot be read gives 0,
// which matches none of the modes expected below.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Both directions are checked: a system account's name gives no SID, and neither root's ID "0" nor
// the non-number "x" gives a name.
TEST(Accounts, OnlyPeoplesAccountsHaveASid) {
  std::string sid;
  EXPECT_EQ(AccountNameToSid(u"root", sid), kNotAUserAccount);
  EXPECT_EQ(AccountNameToSid(u"daemon", sid), kNotAUserAccount);
  EXPECT_EQ(AccountNameToSid(u"no-such-account-here", sid), kNotAUserAccount);
  EXPECT_EQ(AccountNameToSid(u"", sid), kNotAUserAccount);
  std::string name;
  EXPECT_EQ(SidToAccountName("0", name), kNotAUserAccount);
  EXPECT_EQ(SidToAccountName("x", name), kNotAUserAccount);
}

// The order of the members matters: state_ takes its path from scratch_, and the environment must
// point into the scratch folder before store_ is built. Destruction runs the other way round.
class CredentialStoreTest : public testing::Test {
 protected:
  // Fills sid_ for the tests. On a machine without the account, the test bodies are skipped rather
  // than failed.
  void SetUp() override {
    // An account above UID_MIN that the machine has anyway.
    if (AccountNameToSid(u"nobody", sid_) != 0) GTEST_SKIP() << "no account 'nobody' to look up";
  }

  test::ScratchFolder scratch_;
  test::ScopedEnvironment state_{"STATE_DIRECTORY", scratch_ / "state"};
  std::string sid_;
  int logons_ = 0;
  // Stands in for the system's logon, accepts only "right" and counts its calls. The tests store
  // other passwords successfully, so storing one does not depend on this answer.
  CredentialStore store_{[this](const std::string&, const std::u16string& password) {
    ++logons_;
    return password == u"right" ? 0u : kLogonFailure;
  }};
};

TEST_F(CredentialStoreTest, APasswordIsSealedInAPrivateFile) {
  ASSERT_EQ(store_.StoreCredentials(u"nobody", u"sécret-pass", false), 0u);
  const std::string file = GetCredentialFilePath(sid_);
  EXPECT_EQ(file, scratch_ / "state/" + sid_ + ".user");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(GetMachineKeyPath()), 0600u);
  EXPECT_EQ(ModeOf(scratch_ / "state"), 0700u);
  const std::string bytes = FileBytes(file);
  EXPECT_EQ(bytes.find("pass"), std::string::npos);
  // Looks for the password as UTF-16 too. The length is given because the zero bytes would
  // otherwise end the string after "p".
  EXPECT_EQ(bytes.find(std::string("p\0a\0s\0s", 7)), std::string::npos);

  std::string sid;
  EXPECT_EQ(store_.CheckCredentials(u"nobody", u"sécret-pass", sid), 0u);
  EXPECT_EQ(sid, sid_);
  // One password is a character short and the next a character long, so comparing only the common
  // beginning would let one of them pass.
  EXPECT_EQ(store_.CheckCredentials(u"nobody", u"sécret-pas", sid), kPasswordDiffers);
  EXPECT_EQ(store_.CheckCredentials(u"nobody", u"sécret-pass!", sid), kPasswordDiffers);
}

TEST_F(CredentialStoreTest, AStoredPasswordIsReplacedOnlyWhenAllowed) {
  std::string sid;
  EXPECT_EQ(store_.CheckCredentials(u"nobody", u"one", sid), kNoStoredCredentials);
  ASSERT_EQ(store_.StoreCredentials(u"nobody", u"one", false), 0u);
  EXPECT_EQ(store_.StoreCredentials(u"nobody", u"one", false), 0u);
  // Storing the same password again succeeds, but a different one needs the last argument to be
  // true. The refusal must leave "one" in place, as the next check shows.
  EXPECT_EQ(store_.StoreCredentials(u"nobody", u"two", false), 5u);
  EXPECT_EQ(store_.CheckCredentials(u"nobody", u"one", sid), 0u);
  EXPECT_EQ(store_.StoreCredentials(u"nobody", u"two", true), 0u);
  EXPECT_EQ(store_.CheckCredentials(u"nobody", u"two", sid), 0u);
  EXPECT_EQ(store_.DeleteCredentials(u"nobody"), 0u);
  EXPECT_EQ(store_.CheckCredentials(u"nobody", u"two", sid), kNoStoredCredentials);
}

// A file copied into another user's place, or sealed under another
// machine's key, does not open.
TEST_F(CredentialStoreTest, AFileOpensOnlyForItsOwnUserAndKey) {
  ASSERT_EQ(store_.StoreCredentials(u"nobody", u"one", false), 0u);
  const std::string sealed = FileBytes(GetCredentialFilePath(sid_));
  // The sealed bytes are unchanged and the machine key is the same, so only the user's ID differs.
  // Reading must fail and hand out no part of the password.
  test::WriteFile(GetCredentialFilePath("4242"), sealed);
  std::u16string password;
  EXPECT_NE(store_.ReadStoredPassword("4242", password), 0u);
  EXPECT_TRUE(password.empty());

  // With the key file gone, the user's own file must not open either. Only failure is required,
  // not a particular code.
  ASSERT_EQ(unlink(GetMachineKeyPath().c_str()), 0);
  std::string sid;
  EXPECT_NE(store_.CheckCredentials(u"nobody", u"one", sid), 0u);
}

TEST_F(CredentialStoreTest, TheLogonIsAskedOnlyForAPersonsAccount) {
  EXPECT_EQ(store_.VerifyLogon(u"nobody", u"right"), 0u);
  EXPECT_EQ(store_.VerifyLogon(u"nobody", u"wrong"), kLogonFailure);
  EXPECT_EQ(store_.VerifyLogon(u"root", u"right"), kNotAUserAccount);
  // Root's attempt came with the accepted password, yet the count stays at two: the account is
  // refused before the logon is asked.
  EXPECT_EQ(logons_, 2);
}

TEST(PamLogon, AWrongPasswordIsRefused) {
  EXPECT_NE(VerifyPamLogon("nobody", u"certainly not the password"), 0u);
  EXPECT_NE(VerifyPamLogon("no-such-account-here", u"x"), 0u);
}

}  // namespace
}  // namespace qv
