// The stored text of secret members (passwords, access tokens, access keys).
// A secret is stored as "{p1}" and its sealed bytes in standard base64; the
// older scrambled form of earlier settings is still read. The empty text is
// stored and read as it is.
#pragma once

#include <string>
#include <string_view>

// False when the secret cannot be sealed; nothing is written then.
bool SecretToStoredText(std::string_view secret, std::string& stored);

bool IsProtectedSecretText(std::string_view text);

enum class StoredSecret {
  Taken,    // `secret` holds it
  Nothing,  // an older text that decodes to no byte
  // A protected text that cannot be opened here: sealed under another key,
  // damaged, or the key file cannot serve. It is to be kept as it is; why the
  // key file cannot serve is shown to the user, once per file and reason.
  Sealed,
};

// The secret a stored text holds; `secret` is empty unless it was taken.
StoredSecret SecretFromStoredText(std::string_view stored, std::string& secret);
