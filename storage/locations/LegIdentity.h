// The identity of a leg: a 16-byte key made from its leg kind and, for text
// legs, the digest of its lower-cased text, so that two legs whose texts
// differ only in case are one leg to the comparisons that use it.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/core/CID.h"

namespace qv {

// The identity of a leg without text.
CID LegKindIdentity(int32_t legKind);
// The null key when the digest fails.
CID TextLegIdentity(int32_t legKind, std::string_view text);

}  // namespace qv
