/*
 * Turns secrets into the text that settings store and back again. Writing seals the bytes and puts
 * a prefix before their base64; reading goes by that prefix, either opening the sealed bytes or
 * undoing the older scrambling. A protected text that won't open is answered as `Sealed`, after
 * the user has been told of a key file problem if there is one.
 */
#include "framework/values/SecretText.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdError.h"
#include "framework/values/Encoding.h"
#include "framework/values/LocalizedText.h"
#include "platform/SecretProtection.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kProtectedPrefix = "{p1}";

std::vector<uint8_t> DecodeBase64(const qv::Base64Alphabet& alphabet, std::string_view text) {
  // Room for the decoded bytes with some to spare, 11 for a text of 8 characters; the decoder's
  // count then cuts it to what was really written.
  std::vector<uint8_t> bytes(text.size() * 3 / 4 + 5);
  bytes.resize(qv::Base64DecodeWithAlphabet(alphabet, text, bytes.data()));
  return bytes;
}

// Bytes c0 ... cm: plain byte i is ci XOR c(i+1); the first m / 2 UTF-16 units
// of the plain bytes are the secret.
std::string DescrambleLegacy(const std::vector<uint8_t>& scrambled) {
  // Needs at least one byte, or the subtraction wraps around; the caller turns an empty vector
  // away first. Five bytes give m = 4 and two units, the last one reading up to index 4.
  const size_t m = scrambled.size() - 1;
  std::u16string units(m / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const uint8_t low = scrambled[2 * i] ^ scrambled[2 * i + 1];
    const uint8_t high = scrambled[2 * i + 1] ^ scrambled[2 * i + 2];
    // The low byte comes first: 10 51 51 (hex) gives low 41 and high 00, the letter "A".
    units[i] = static_cast<char16_t>(low | high << 8);
  }
  return qv::Utf16ToUtf8(units);
}

// Passwords that stay sealed are no error of what is being read; the user
// is told apart, in a box of its own.
void TellKeyFileProblemOnce() {
  const std::string problem = qv::SecretKeyFileProblem();
  if (problem.empty()) return;
  const std::string text = qv::LocalizedText(CID("msg_err_secret_key")) + ": " +
                           qv::SecretKeyFilePath() + ": " + problem;
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    // The lock covers only the set, not the reporting below. The key is the whole text, so another
    // path or reason is told again.
    const std::lock_guard lock(mutex);
    if (!told.insert(text).second) return;
  }
  const ScopedReportingContext report;
  DaValueList attributes;
  attributes.AddPair(EATTR_SEVERITY, kSeverityFileAccess);
  AddErrorWithText(attributes, EATTR_MSG_TXT, text);
}

}  // namespace

bool IsProtectedSecretText(std::string_view text) { return text.starts_with(kProtectedPrefix); }

bool SecretToStoredText(std::string_view secret, std::string& stored) {
  stored.clear();
  if (secret.empty()) return true;
  std::vector<uint8_t> sealed;
  // `stored` is already cleared, so a failure leaves it empty.
  if (!qv::SealSecret(secret, sealed)) return false;
  const std::unique_ptr<char[]> text = Base64Encode(sealed.data(), sealed.size());
  if (!text) return false;
  stored.assign(kProtectedPrefix).append(text.get());
  return true;
}

StoredSecret SecretFromStoredText(std::string_view stored, std::string& secret) {
  secret.clear();
  if (stored.empty()) return StoredSecret::Taken;
  if (IsProtectedSecretText(stored)) {
    const std::vector<uint8_t> sealed =
        DecodeBase64(qv::kBase64Standard, stored.substr(kProtectedPrefix.size()));
    if (qv::OpenSealedSecret(sealed.data(), sealed.size(), secret)) return StoredSecret::Taken;
    TellKeyFileProblemOnce();
    return StoredSecret::Sealed;
  }
  const std::vector<uint8_t> scrambled = DecodeBase64(qv::kBase64DotSlash, stored);
  if (scrambled.empty()) return StoredSecret::Nothing;
  secret = DescrambleLegacy(scrambled);
  return StoredSecret::Taken;
}
