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

// The secret a stored text holds. A protected text that cannot be opened (it was
// sealed under another key, or is damaged) gives the empty text. False when the
// text holds nothing to take: an older text that decodes to no byte.
bool SecretFromStoredText(std::string_view stored, std::string& secret);
