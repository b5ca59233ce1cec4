// Secrets sealed with AES-256-GCM under a random 32-byte key kept in a file
// of its own: made 0600 when missing, and refused when another user owns it
// or others may read it. The text a secret was bound to at sealing is needed to open it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Why the key file cannot serve; empty when it can.
std::string KeyFileProblem(const std::string& keyFile);

// Nonce, cipher text and tag. False when the key can neither be read nor made.
bool SealSecretUnder(const std::string& keyFile, std::string_view boundTo, std::string_view secret,
                     std::vector<uint8_t>& sealed);

// False when the bytes are damaged, too short, sealed under another key or bound
// to another text.
bool OpenSealedSecretUnder(const std::string& keyFile, std::string_view boundTo,
                           const uint8_t* sealed, size_t length, std::string& secret);

}  // namespace qv
