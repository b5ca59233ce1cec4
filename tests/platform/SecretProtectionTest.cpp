/*
 * Seals secrets with a key kept in a file and opens them again, with the fixture pointing the
 * environment at a key file in a scratch folder. Sealing makes the key when there is none, while
 * opening does not, so a test that needs a second key must seal something after UseKeyFile.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/SecretProtection.h"
#include "tests/support/ScratchKeyFile.h"
#include "tests/support/UnwrittenFifo.h"

using SecretProtection = qv::test::ScratchKeyFile;

TEST_F(SecretProtection, SealedSecretOpensAgainAndHidesItsText) {
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(qv::SealSecret("pässwörd", sealed));
  const std::string bytes(sealed.begin(), sealed.end());
  EXPECT_EQ(bytes.find("pässwörd"), std::string::npos);
  std::string secret;
  ASSERT_TRUE(qv::OpenSealedSecret(sealed.data(), sealed.size(), secret));
  EXPECT_EQ(secret, "pässwörd");
}

TEST_F(SecretProtection, KeyFileIsMadeForTheUserAlone) {
  const std::string path = UseKeyFile("nested/folder/user.key");
  std::vector<uint8_t> sealed;
  // The first seal makes the missing folders as well as the 32-byte key.
  ASSERT_TRUE(qv::SealSecret("x", sealed));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

TEST_F(SecretProtection, SameTextSealsDifferentlyEachTime) {
  std::vector<uint8_t> first, second;
  ASSERT_TRUE(qv::SealSecret("token", first));
  ASSERT_TRUE(qv::SealSecret("token", second));
  // Equal texts must not be recognisable by equal sealed bytes.
  EXPECT_NE(first, second);
}

TEST_F(SecretProtection, OtherKeyOrDamageDoesNotOpen) {
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(qv::SealSecret("secret", sealed));
  std::string secret;
  std::vector<uint8_t> damaged = sealed;
  // One flipped bit in the middle must be noticed, not opened into altered text.
  damaged[damaged.size() / 2] ^= 1;
  EXPECT_FALSE(qv::OpenSealedSecret(damaged.data(), damaged.size(), secret));
  EXPECT_FALSE(qv::OpenSealedSecret(sealed.data(), 10, secret));
  UseKeyFile("other.key");
  std::vector<uint8_t> unused;
  // Without this seal the new key file would not exist, and the refusal below would prove nothing
  // about a wrong key.
  ASSERT_TRUE(qv::SealSecret("makes the other key", unused));
  EXPECT_FALSE(qv::OpenSealedSecret(sealed.data(), sealed.size(), secret));
  EXPECT_TRUE(secret.empty());
}

TEST_F(SecretProtection, KeyFileOthersCanReadIsNotUsed) {
  const std::string path = UseKeyFile("open.key");
  // The key has the right length, so its mode alone decides: 0644 is refused, 0600 accepted.
  std::ofstream(path) << std::string(32, 'k');
  chmod(path.c_str(), 0644);
  std::vector<uint8_t> sealed;
  EXPECT_FALSE(qv::SealSecret("secret", sealed));
  chmod(path.c_str(), 0600);
  EXPECT_TRUE(qv::SealSecret("secret", sealed));
}

TEST_F(SecretProtection, AFifoInTheKeyFilesPlaceIsNotWaitedOn) {
  const std::string path = UseKeyFile("fifo.key");
  // Starts true so that only an actual refusal can make the last check pass.
  bool sealed = true;
  EXPECT_TRUE(qv::test::EndsBeforeAWriterComes(path, [&] {
    std::vector<uint8_t> bytes;
    sealed = qv::SealSecret("secret", bytes);
  }));
  EXPECT_FALSE(sealed);
}

TEST_F(SecretProtection, OpeningWithoutAKeyMakesNone) {
  const std::string path = UseKeyFile("missing.key");
  std::vector<uint8_t> sealed(40, 1);
  std::string secret;
  EXPECT_FALSE(qv::OpenSealedSecret(sealed.data(), sealed.size(), secret));
  // A key made here could not open anything sealed earlier.
  EXPECT_FALSE(std::filesystem::exists(path));
}
