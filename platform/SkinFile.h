// Opening a file of a skin folder for the page host. The relative path comes
// from a request, so it may name nothing outside the folder: no "." or ".."
// segment, no empty segment, no backslash or control character, and no link
// that leads out of the folder.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Whether the request path is one the skin may answer.
bool IsSkinRelativePath(std::string_view path);

// A read-only descriptor of the regular file, -1 when the path is refused,
// missing, not a regular file or reached through a link out of the folder.
int OpenSkinFile(const std::string& skinFolder, std::string_view relativePath);

// The content type of a skin file by its extension.
const char* SkinContentType(std::string_view relativePath);

}  // namespace qv
