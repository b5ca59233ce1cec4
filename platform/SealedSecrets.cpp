/*
 * Seals byte strings with a key read from a file at each call and wiped from memory afterwards.
 * Sealing and opening both get the key through LoadKey, but only sealing may create the file. The
 * sealed bytes are laid out as nonce, cipher text, tag, and opening relies on exactly this order.
 * The bound text is authenticated but not stored, so the caller has to supply it again.
 */
#include "platform/SealedSecrets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Format.h"

namespace qv {
namespace {

constexpr size_t kKeySize = 32;
// This is the nonce length GCM expects by default, so the cipher contexts below need no call to
// set it.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// Wiped when it goes out of scope.
struct UserKey {
  std::array<uint8_t, kKeySize> bytes{};
  ~UserKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Creates each folder above the file, from the top down: "/a/b/key" gives "/a", then "/a/b". The
// search starts at index 1 to skip the root's slash, and folders that exist already are kept as
// they are.
bool MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool ReadExactly(int fd, uint8_t* target, size_t count) {
  while (count > 0) {
    const ssize_t got = read(fd, target, count);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended early, which counts as failure: a partial key must not be used.
    if (got <= 0) return false;
    target += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// A write may take fewer bytes than asked, so the loop goes on with the rest; an interrupted call
// is repeated.
bool WriteExactly(int fd, const uint8_t* source, size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, source, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    source += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Missing is kept apart from Unusable because only a missing file may be created; an unusable one
// is left in place and makes LoadKey fail.
enum class KeyFileState { Read, Missing, Unusable };

// Only a regular file of this user that nobody else can read is taken;
// `problem` tells why another is not. The open does not wait for a writer of
// a FIFO in the file's place.
KeyFileState ReadKeyFile(const std::string& path, UserKey& key, std::string& problem) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    problem = error == ENOENT  ? "it does not exist"
              : error == ELOOP ? "it is a symbolic link"
                               : strerror(error);
    return error == ENOENT ? KeyFileState::Missing : KeyFileState::Unusable;
  }
  struct stat info {};
  // The descriptor is examined, so the file that passes the checks is the one that is read. Mode
  // 0640 fails, as 0640 & 077 is 040; mode 0400 passes. The size must match before reading, so a
  // longer file is not cut down to a key.
  if (fstat(fd, &info) != 0)
    problem = strerror(errno);
  else if (!S_ISREG(info.st_mode))
    problem = "it is not a regular file";
  else if (info.st_uid != geteuid())
    problem = Format("it belongs to another user (user id %u)", static_cast<unsigned>(info.st_uid));
  else if ((info.st_mode & 077) != 0)
    problem = Format("others may read or change it (mode %04o)",
                     static_cast<unsigned>(info.st_mode & 07777));
  else if (info.st_size != static_cast<off_t>(kKeySize))
    problem = Format("it holds %lld bytes instead of %zu", static_cast<long long>(info.st_size),
                     kKeySize);
  else if (!ReadExactly(fd, key.bytes.data(), kKeySize))
    problem = "it cannot be read";
  else
    problem.clear();
  close(fd);
  return problem.empty() ? KeyFileState::Read : KeyFileState::Unusable;
}

// The new key is written to a private temporary file and linked into place, so
// a reader never sees a partial key and two writers agree on one key.
bool CreateKeyFile(const std::string& path, UserKey& key) {
  if (!MakeParentFolders(path)) return false;
  // The temporary file is in the key's own folder because a hard link cannot cross file systems.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // The key is synced to disk before it gets its final name, so that name never stands for data
  // not yet written.
  const bool written = fchmod(fd, 0600) == 0 && RAND_bytes(key.bytes.data(), kKeySize) == 1 &&
                       WriteExactly(fd, key.bytes.data(), kKeySize) && fsync(fd) == 0;
  close(fd);
  // EEXIST means that another writer linked its key first; that key is then the one to use.
  const bool linked = written && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
  // Removes only the temporary name; a key that was linked lives on under `path`.
  unlink(temporary.c_str());
  std::string problem;
  // Reading back replaces the bytes made above with those in the file, which differ when another
  // writer was first. It also puts the file through the same checks as any other key.
  return linked && ReadKeyFile(path, key, problem) == KeyFileState::Read;
}

bool LoadKey(const std::string& path, bool createWhenMissing, UserKey& key) {
  if (path.empty()) return false;
  std::string problem;
  switch (ReadKeyFile(path, key, problem)) {
    case KeyFileState::Read:
      return true;
    case KeyFileState::Missing:
      return createWhenMissing && CreateKeyFile(path, key);
    case KeyFileState::Unusable:
      return false;
  }
  return false;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string KeyFileProblem(const std::string& keyFile) {
  // The key is read only for the check and wiped on return. A missing file is reported too,
  // although sealing would create it.
  UserKey key;
  std::string problem;
  ReadKeyFile(keyFile, key, problem);
  return problem;
}

bool SealSecretUnder(const std::string& keyFile, std::string_view boundTo, std::string_view secret,
                     std::vector<uint8_t>& sealed) {
  UserKey key;
  if (!LoadKey(keyFile, true, key)) return false;
  // A secret of 5 bytes gives 12 + 5 + 16 = 33 bytes, with the tag at offset 28 - 11 = 17.
  sealed.assign(kNonceSize + secret.size() + kTagSize, 0);
  uint8_t* nonce = sealed.data();
  uint8_t* cipher = nonce + kNonceSize;
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  // Each call draws a new nonce, since GCM must not use one twice under the same key. The first
  // update has no output buffer: it feeds in the bound text, which must come before the secret.
  // The tag can be fetched only after the final step.
  const bool done =
      context && RAND_bytes(nonce, kNonceSize) == 1 &&
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length,
                        reinterpret_cast<const uint8_t*>(boundTo.data()),
                        static_cast<int>(boundTo.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), cipher, &length,
                        reinterpret_cast<const uint8_t*>(secret.data()),
                        static_cast<int>(secret.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), cipher + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + secret.size()) ==
          1;
  // The buffer may hold part of a result by now, so a failed call returns it empty.
  if (!done) sealed.clear();
  return done;
}

bool OpenSealedSecretUnder(const std::string& keyFile, std::string_view boundTo,
                           const uint8_t* sealed, size_t length, std::string& secret) {
  secret.clear();
  // 28 bytes are the least, namely an empty secret; the check also keeps the subtraction below
  // from wrapping.
  if (length < kNonceSize + kTagSize) return false;
  UserKey key;
  // A missing key is not created here, as a new one could not open what an earlier one sealed.
  if (!LoadKey(keyFile, false, key)) return false;
  const size_t cipherLength = length - kNonceSize - kTagSize;
  const uint8_t* cipher = sealed + kNonceSize;
  std::string plain(cipherLength, '\0');
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int produced = 0;
  // The steps mirror those of sealing: bound text first, then the cipher text. The final step
  // compares the tag and fails when the key, the bound text or the bytes differ.
  const bool opened =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), sealed) ==
          1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &produced,
                        reinterpret_cast<const uint8_t*>(boundTo.data()),
                        static_cast<int>(boundTo.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), reinterpret_cast<uint8_t*>(plain.data()), &produced, cipher,
                        static_cast<int>(cipherLength)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                          const_cast<uint8_t*>(cipher + cipherLength)) == 1 &&
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<uint8_t*>(plain.data()) + produced,
                          &produced) == 1;
  // GCM puts out plain text before the tag is checked, so it reaches the caller only after success
  // and is wiped otherwise.
  if (opened)
    secret = std::move(plain);
  else
    OPENSSL_cleanse(plain.data(), plain.size());
  return opened;
}

}  // namespace qv
