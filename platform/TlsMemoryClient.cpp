/*
 * Runs an OpenSSL client over two memory buffers: received bytes are written into one, and what
 * OpenSSL wants sent is drained from the other. Start comes first; Handshake is then called with
 * each batch of received bytes until Finished, and only after that do Encrypt and Decrypt work. A
 * first Handshake call without input yields the client's opening message. Failures reported by
 * OpenSSL are kept as text for FailureText.
 */
#include "platform/TlsMemoryClient.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace qv {

TlsMemoryClient::~TlsMemoryClient() {
  if (connection_ != nullptr) {
    SSL_shutdown(connection_);
    // Releases the two memory buffers as well, so they are not freed here.
    SSL_free(connection_);
  }
  SSL_CTX_free(context_);
}

void TlsMemoryClient::Fail() {
  // A refused certificate also leaves a general handshake error in the queue; the verify result
  // names the actual reason and so goes first.
  const long verified = connection_ != nullptr ? SSL_get_verify_result(connection_) : X509_V_OK;
  if (verified != X509_V_OK) {
    failure_ = X509_verify_cert_error_string(verified);
  } else if (const unsigned long error = ERR_peek_last_error(); error != 0) {
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    failure_ = text;
  } else {
    failure_ = "the TLS connection failed";
  }
  // SSL_get_error looks at this thread's queue, so an entry left behind could be taken for a
  // failure of a later call.
  ERR_clear_error();
}

bool TlsMemoryClient::Start(const std::string& peerName, const std::string& caFile) {
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr) {
    Fail();
    return false;
  }
  SSL_CTX_set_options(context_, SSL_OP_ALL | SSL_OP_NO_SSLv3 | SSL_OP_NO_COMPRESSION |
                                    SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
  // With this mode and no callback, a chain that does not verify ends the handshake.
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(context_) != 1 ||
      (!caFile.empty() && SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr) != 1)) {
    Fail();
    return false;
  }
  connection_ = SSL_new(context_);
  fromNetwork_ = BIO_new(BIO_s_mem());
  toNetwork_ = BIO_new(BIO_s_mem());
  if (connection_ == nullptr || fromNetwork_ == nullptr || toNetwork_ == nullptr) {
    // The connection does not own the buffers until SSL_set_bio, so they are freed here; BIO_free
    // accepts null.
    BIO_free(fromNetwork_);
    BIO_free(toNetwork_);
    fromNetwork_ = toNetwork_ = nullptr;
    Fail();
    return false;
  }
  // Empty memory buffers ask to be read again rather than ending the stream.
  BIO_set_mem_eof_return(fromNetwork_, -1);
  BIO_set_mem_eof_return(toNetwork_, -1);
  SSL_set_bio(connection_, fromNetwork_, toNetwork_);
  in_addr numeric{};
  X509_VERIFY_PARAM* check = SSL_get0_param(connection_);
  // A dotted address is checked against the certificate's IP entries. A name is also sent to the
  // server, which may choose its certificate by it.
  const bool isAddress = inet_pton(AF_INET, peerName.c_str(), &numeric) == 1;
  if (isAddress ? X509_VERIFY_PARAM_set1_ip_asc(check, peerName.c_str()) != 1
                : (SSL_set_tlsext_host_name(connection_, peerName.c_str()) != 1 ||
                   SSL_set1_host(connection_, peerName.c_str()) != 1)) {
    Fail();
    return false;
  }
  SSL_set_connect_state(connection_);
  return true;
}

void TlsMemoryClient::Drain(std::vector<uint8_t>& out) {
  uint8_t chunk[16384];
  for (int read = 0; (read = BIO_read(toNetwork_, chunk, sizeof chunk)) > 0;)
    out.insert(out.end(), chunk, chunk + read);
}

bool TlsMemoryClient::Handshake(const uint8_t* in, size_t count, std::vector<uint8_t>& out) {
  if (connection_ == nullptr) return false;
  if (finished_) return true;
  if (count > 0 &&
      BIO_write(fromNetwork_, in, static_cast<int>(count)) != static_cast<int>(count)) {
    Fail();
    return false;
  }
  const int done = SSL_do_handshake(connection_);
  // Drained before the result is looked at, so an alert written on failure still reaches the
  // caller.
  Drain(out);
  if (done == 1) {
    finished_ = true;
    return true;
  }
  const int error = SSL_get_error(connection_, done);
  // More bytes from the server are needed: a success, with finished_ still false.
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
  Fail();
  return false;
}

bool TlsMemoryClient::Encrypt(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out) {
  if (!finished_) return false;
  if (count > 0 &&
      SSL_write(connection_, bytes, static_cast<int>(count)) != static_cast<int>(count)) {
    Fail();
    return false;
  }
  // With a count of 0 nothing is encrypted, but waiting output is still handed over.
  Drain(out);
  return true;
}

bool TlsMemoryClient::Decrypt(const uint8_t* in, size_t count, std::vector<uint8_t>& plain) {
  if (!finished_) return false;
  if (count > 0 &&
      BIO_write(fromNetwork_, in, static_cast<int>(count)) != static_cast<int>(count)) {
    Fail();
    return false;
  }
  uint8_t chunk[16384];
  // One batch may complete several records or none, so reading goes on until OpenSSL wants more;
  // part of a record stays buffered for the next call. Any other end, the server's close notice
  // included, answers false, and bytes already appended stay in `plain`.
  for (;;) {
    const int read = SSL_read(connection_, chunk, sizeof chunk);
    if (read > 0) {
      plain.insert(plain.end(), chunk, chunk + read);
      continue;
    }
    const int error = SSL_get_error(connection_, read);
    if (error == SSL_ERROR_WANT_READ) return true;
    Fail();
    return false;
  }
}

}  // namespace qv
