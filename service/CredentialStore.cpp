/*
 * Keeps one sealed password file per account and compares given passwords with it. An account name
 * is first turned into its sid text, which selects the file and is also bound into the seal.
 * Storing encodes the password as little-endian bytes, seals them and writes the file; reading
 * undoes these steps in reverse. Logon checks go to the callback given at construction and do not
 * touch the files. Results are 0 for success or an error code.
 */
#include "service/CredentialStore.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "platform/SealedSecrets.h"
#include "platform/Text.h"
#include "service/Accounts.h"
#include "service/ServicePaths.h"

namespace qv {
namespace {

constexpr uint32_t kReplaceRefused = 5;
constexpr uint32_t kCannotOpen = 13;  // the file is damaged or not ours

// Wiped when it goes out of scope.
struct PlainText {
  std::string bytes;
  // explicit_bzero is not optimized away, as a plain memset just before the string is freed could
  // be.
  ~PlainText() { explicit_bzero(bytes.data(), bytes.size()); }
};

// Sealing and opening must pass the same text, so changing it makes files already stored fail to
// open.
std::string BoundText(const std::string& sid) { return "brindlevane user " + sid; }

bool SamePassword(const std::u16string& stored, const std::u16string& given) {
  // The sizes are compared first because the second comparison reads stored.size() units from both
  // strings. CRYPTO_memcmp takes the same time wherever the contents differ.
  return stored.size() == given.size() &&
         CRYPTO_memcmp(stored.data(), given.data(), stored.size() * sizeof(char16_t)) == 0;
}

}  // namespace

std::string GetCredentialFilePath(const std::string& sid) {
  return GetServiceDataFolder() + sid + ".user";
}

std::string GetMachineKeyPath() { return GetServiceDataFolder() + "secret.key"; }

CredentialStore::CredentialStore(LogonCheck logon) : logon_(std::move(logon)) {}

uint32_t CredentialStore::AccountNameToSid(const std::u16string& name, std::string& sid) {
  return qv::AccountNameToSid(name, sid);
}

uint32_t CredentialStore::VerifyLogon(const std::u16string& name, const std::u16string& password) {
  std::string sid;
  // A name that resolves to no account returns here, before the callback is asked; the sid itself
  // is not used further.
  if (const uint32_t result = AccountNameToSid(name, sid)) return result;
  return logon_(Utf16ToUtf8(name), password);
}

uint32_t CredentialStore::ReadStoredPassword(const std::string& sid, std::u16string& password) {
  const int fd = open(GetCredentialFilePath(sid).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kNoStoredCredentials : Win32ErrorFromErrno(errno);
  std::vector<uint8_t> sealed(GetSharedPageSize());
  const ssize_t length = read(fd, sealed.data(), sealed.size());
  close(fd);
  if (length < 0) return Win32ErrorFromErrno(errno);
  PlainText plain;
  if (!OpenSealedSecretUnder(GetMachineKeyPath(), BoundText(sid), sealed.data(),
                             static_cast<size_t>(length), plain.bytes))
    return kCannotOpen;
  password = Utf16FromLittleEndian(plain.bytes);
  return 0;
}

uint32_t CredentialStore::CheckCredentials(const std::u16string& name,
                                           const std::u16string& password, std::string& sid) {
  if (const uint32_t result = AccountNameToSid(name, sid)) return result;
  std::u16string stored;
  const uint32_t read = ReadStoredPassword(sid, stored);
  // The result is kept before the wipe below destroys the stored text. The sid is already filled
  // in, even when the password differs or none is stored.
  const bool same = read == 0 && SamePassword(stored, password);
  explicit_bzero(stored.data(), stored.size() * sizeof(char16_t));
  if (read != 0) return read;
  return same ? 0 : kPasswordDiffers;
}

uint32_t CredentialStore::StoreCredentials(const std::u16string& name,
                                           const std::u16string& password, bool replace) {
  std::string sid;
  if (const uint32_t result = AccountNameToSid(name, sid)) return result;
  std::u16string stored;
  // Any read failure, not just a missing file, skips this block and leads to a new file whatever
  // replace says. An equal password returns 0 without rewriting.
  if (ReadStoredPassword(sid, stored) == 0) {
    const bool same = SamePassword(stored, password);
    explicit_bzero(stored.data(), stored.size() * sizeof(char16_t));
    if (same) return 0;
    if (!replace) return kReplaceRefused;
  }
  PlainText plain;
  for (const char16_t unit : password) {
    // Low byte first, the order ReadStoredPassword decodes: unit 0x20AC becomes the bytes AC 20.
    plain.bytes.push_back(static_cast<char>(unit & 0xFF));
    plain.bytes.push_back(static_cast<char>(unit >> 8));
  }
  std::vector<uint8_t> sealed;
  if (!SealSecretUnder(GetMachineKeyPath(), BoundText(sid), plain.bytes, sealed)) return kCannotOpen;
  AtomicFile file(GetCredentialFilePath(sid), 0600);
  if (!file.Open() || !file.Write(reinterpret_cast<const char*>(sealed.data()), sealed.size()) ||
      !file.Commit())
    return file.ErrorCode();
  return 0;
}

uint32_t CredentialStore::DeleteCredentials(const std::u16string& name) {
  std::string sid;
  if (const uint32_t result = AccountNameToSid(name, sid)) return result;
  // A missing file is reported through errno like other failures, not taken as success.
  if (unlink(GetCredentialFilePath(sid).c_str()) != 0) return Win32ErrorFromErrno(errno);
  return 0;
}

}  // namespace qv
