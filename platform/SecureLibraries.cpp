/*
 * Sets up OpenSSL and libssh2, with one flag shared by all three functions so that libssh2_exit
 * runs only after a successful libssh2_init.
 */
#include "platform/SecureLibraries.h"

#include <libssh2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <mutex>

namespace qv {
namespace {

bool g_sshInitialized = false;

}  // namespace

void InitializeSecureLibraries() {
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  if (!g_sshInitialized) g_sshInitialized = libssh2_init(0) == 0;
}

void EnsureSshLibrary() {
  static std::once_flag initialised;
  // Other threads wait here until the first call is done; after a shutdown, later calls do not
  // initialise again.
  std::call_once(initialised, [] {
    if (!g_sshInitialized) g_sshInitialized = libssh2_init(0) == 0;
  });
}

void ShutdownSshLibrary() {
  if (!g_sshInitialized) return;
  libssh2_exit();
  g_sshInitialized = false;
}

}  // namespace qv
