/*
 * Computes MD5, SHA-256 and HMAC-SHA-256 through OpenSSL, either in one call or piece by piece. A
 * running digest takes Add calls followed by Finish, which also readies the state for the next
 * message. DigestEngine owns the OpenSSL context and keeps its types out of the header. The base64
 * variant of the HMAC decodes its key and hands over to HmacSha256.
 */
#include "framework/values/Hashing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <new>

#include "framework/values/Encoding.h"

namespace qv {
namespace {

// OpenSSL refuses a null buffer even when it is empty.
const void* NonNull(const void* bytes) {
  // Static, so the address stays valid after the return.
  static const uint8_t none = 0;
  return bytes ? bytes : &none;
}

}  // namespace

struct DigestEngine {
  EVP_MD_CTX* context = nullptr;
  const EVP_MD* algorithm = nullptr;

  explicit DigestEngine(const EVP_MD* md) : context(EVP_MD_CTX_new()), algorithm(md) {
    if (!context || !EVP_DigestInit_ex(context, algorithm, nullptr)) {
      // The destructor does not run for an object whose constructor throws, so the context has to
      // be freed here.
      EVP_MD_CTX_free(context);
      throw std::bad_alloc();
    }
  }
  ~DigestEngine() { EVP_MD_CTX_free(context); }
  // A copy would free the same context a second time.
  DigestEngine(const DigestEngine&) = delete;
  DigestEngine& operator=(const DigestEngine&) = delete;
};

DigestState::DigestState(Kind kind)
    : m_engine(std::make_unique<DigestEngine>(kind == Kind::MD5 ? EVP_md5() : EVP_sha256())) {}
// The move members and the destructor are defined here because unique_ptr needs the complete
// DigestEngine to delete it, and the header only declares that type.
DigestState::DigestState(DigestState&&) noexcept = default;
// A moved-from state has no engine: it may be destroyed or assigned to, but Add and Finish would
// dereference null.
DigestState& DigestState::operator=(DigestState&&) noexcept = default;
DigestState::~DigestState() = default;

void DigestState::Add(const void* bytes, size_t length) {
  EVP_DigestUpdate(m_engine->context, NonNull(bytes), length);
}

// `digest` must have room for 16 bytes with MD5 and 32 with SHA-256; no length is checked.
void DigestState::Finish(uint8_t* digest) {
  EVP_DigestFinal_ex(m_engine->context, digest, nullptr);
  // A finalised context takes no more data until it is initialised again.
  EVP_DigestInit_ex(m_engine->context, m_engine->algorithm, nullptr);
}

void MD5(const void* bytes, size_t length, MD5Digest& digest) {
  // Fetched once: the implicit fetch of EVP_md5() takes a lock on every call.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  // Falls back to EVP_md5() when the fetch failed. The fetched algorithm is kept until the process
  // ends.
  EVP_Digest(NonNull(bytes), length, digest.data(), nullptr, md5 ? md5 : EVP_md5(), nullptr);
}

std::string HexLower(std::span<const uint8_t> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace qv

void MD5Update(qv::MD5State& state, const void* bytes, size_t length) { state.Add(bytes, length); }

void MD5Final(qv::MD5Digest& digest, qv::MD5State& state) { state.Finish(digest.data()); }

void Sha256(const void* bytes, size_t length, qv::Sha256Digest& digest) {
  EVP_Digest(qv::NonNull(bytes), length, digest.data(), nullptr, EVP_sha256(), nullptr);
}

void Sha256Update(qv::Sha256State& state, const void* bytes, size_t length) {
  state.Add(bytes, length);
}

void Sha256Final(qv::Sha256State& state, qv::Sha256Digest& digest) { state.Finish(digest.data()); }

void HmacSha256(const void* key, size_t keyLength, const void* message, size_t length,
                qv::Sha256Digest& digest) {
  // A key longer than the block is replaced by its digest; doing it here keeps
  // the length within what OpenSSL takes.
  constexpr size_t kBlockSize = 64;
  // Declared outside the branch because `key` may point into it until HMAC returns. A key of 100
  // bytes shrinks to 32, while one of exactly 64 is used as it is.
  qv::Sha256Digest hashedKey;
  if (keyLength > kBlockSize) {
    Sha256(key, keyLength, hashedKey);
    key = hashedKey.data();
    keyLength = hashedKey.size();
  }
  HMAC(EVP_sha256(), qv::NonNull(key), static_cast<int>(keyLength),
       static_cast<const unsigned char*>(qv::NonNull(message)), length, digest.data(), nullptr);
  // Unlike a plain memset, OPENSSL_cleanse is not optimised away although the buffer is not read
  // again.
  OPENSSL_cleanse(hashedKey.data(), hashedKey.size());
}

std::unique_ptr<qv::Sha256Digest> HmacSha256Base64Key(const void* message, size_t length,
                                                      std::string_view keyText) {
  // Dividing first avoids overflow and still leaves room: 7 characters give 8 bytes, while
  // decoding writes at most 5 and a zero.
  const size_t keyCapacity = keyText.size() / 4 * 3 + 5;
  std::unique_ptr<uint8_t[]> key(new (std::nothrow) uint8_t[keyCapacity]);
  std::unique_ptr<qv::Sha256Digest> digest(new (std::nothrow) qv::Sha256Digest);
  if (!key || !digest) return nullptr;
  const size_t keyLength = qv::Base64DecodeWithAlphabet(qv::kBase64Standard, keyText, key.get());
  HmacSha256(key.get(), keyLength, message, length, *digest);
  // Wipes the whole buffer before its owner releases the memory.
  OPENSSL_cleanse(key.get(), keyCapacity);
  return digest;
}
