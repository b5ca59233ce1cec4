// The TLS and SSH libraries, set up once when the application starts and the
// SSH library cleaned up when it ends.
#pragma once

namespace qv {

// OpenSSL with its error strings, then libssh2.
void InitializeSecureLibraries();
// libssh2 set up once for the process, for code that may run before the
// application's start (tests); never ended before the process ends, as
// other threads' sessions still use it.
void EnsureSshLibrary();
// libssh2's clean-up; harmless without an initialisation.
void ShutdownSshLibrary();

}  // namespace qv
