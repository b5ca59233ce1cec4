// Texts of keys and 16-byte identifiers, and the keys older stored files use.
// An identifier's text is 32 upper-case hexadecimal digits: its first eight
// bytes read as a little-endian number, then its last eight read the same way.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/CID.h"
#include "framework/values/DaString.h"

namespace qv {
std::string IDToHexText(const CID& id);
// The number its leading hexadecimal digits write; reading stops at the first
// other character.
uint64_t ReadLeadingHex(std::string_view text);
}  // namespace qv

// A new string object holding the identifier's 32 digits.
CTTPtr<CDaString> IDToStdString(const CID& id);
// Exactly 32 characters, read as four groups of eight hexadecimal digits;
// another length gives the null key and, unless quiet, a reported error.
CID HexStrToID(std::string_view text, bool quiet);
// The key a file or settings text writes: "[CID]" the null key, a name of 5 to
// 16 characters its key, 32 characters an identifier. Other lengths give the
// null key with a reported error.
CID StrKeyToID(std::string_view text);
// The identifier the value's text writes (CDaString::ToCID), else the key of
// that text as a name.
CID AbbrToID(const DaValue& value);
// True when `id` is an identifier of the older stored format; `result` is its
// replacement, or `id` itself.
bool MapLegacyKeyID(const CID& id, CID& result);
// The MD5 digest of a typed value's byte view, as an identifier.
CID HWTypeToMD5(CFunc* typedValue);
