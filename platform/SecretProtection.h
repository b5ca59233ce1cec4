// Secrets (passwords, access tokens, keys) sealed for the current user:
// AES-256-GCM under a random key of the user's own, kept in a 0600 file of the
// user's config folder ("quelvar/secret.key"), or in the file that the
// environment variable QUELVAR_SECRET_KEY_FILE names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// $QUELVAR_SECRET_KEY_FILE, else "secret.key" in the user's config folder
// (UserConfigFolder); empty when there is no home to put it in.
std::string SecretKeyFilePath();

// Why the key file cannot serve ("others may read or change it (mode 0640)");
// empty when it can.
std::string SecretKeyFileProblem();

// Nonce, cipher text and tag. False when the user's key can neither be read
// nor made.
bool SealSecret(std::string_view secret, std::vector<uint8_t>& sealed);

// False when the bytes are damaged, too short, or sealed under another key.
bool OpenSealedSecret(const uint8_t* sealed, size_t length, std::string& secret);

}  // namespace qv
