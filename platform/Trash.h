// The freedesktop trash of the user.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Moves a file or folder to the trash (a trailing "/" is ignored). A missing
// path counts as success. When the trash cannot take the item, it stays where
// it is and the failure is answered, with the trash's own text in failureText.
HRESULT MoveToTrash(std::string_view path, std::string* failureText = nullptr);

}  // namespace qv
