/*
 * Ties the sealing functions to one key file and one bound text; the path is worked out anew at
 * each call.
 */
#include "platform/SecretProtection.h"

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/SealedSecrets.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

// Sealing and opening must pass the same text: after a change, secrets sealed earlier no longer
// open.
constexpr std::string_view kAssociatedData = "quelvar secret 1";

}  // namespace

std::string SecretKeyFilePath() {
  // A variable that is set but empty counts as unset.
  if (const char* path = std::getenv("QUELVAR_SECRET_KEY_FILE"); path && *path) return path;
  std::string config;
  return UserConfigFolder(config) == S_OK ? JoinPath(config, "secret.key") : std::string();
}

std::string SecretKeyFileProblem() {
  const std::string path = SecretKeyFilePath();
  // For an empty path KeyFileProblem would only say that the file does not exist.
  if (path.empty()) return "there is no home folder to keep it in";
  return KeyFileProblem(path);
}

bool SealSecret(std::string_view secret, std::vector<uint8_t>& sealed) {
  return SealSecretUnder(SecretKeyFilePath(), kAssociatedData, secret, sealed);
}

bool OpenSealedSecret(const uint8_t* sealed, size_t length, std::string& secret) {
  secret.clear();
  return OpenSealedSecretUnder(SecretKeyFilePath(), kAssociatedData, sealed, length, secret);
}

}  // namespace qv
