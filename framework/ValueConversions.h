// Conversions the members and containers rely on: copies of values, key texts
// read from stored files, and keys of older stored formats.
#pragma once

#include <string_view>

#include "framework/DaValue.h"

// An independent copy: an object under a strong reference is copied through its
// "M_Copy"; every other value, weak references included, is taken as it is.
// A failed copy gives the null value.
DaValue DuplicateValue(const DaValue& source);

// The key a stored key text stands for: a name of 6 to 16 characters, 32
// hexadecimal digits, or "[CID]". Other texts give the null key and a general error.
CID KeyFromStoredText(std::string_view text);

// The key that replaces a key of an older stored format; true when one does.
bool MapLegacyKey(const CID& key, CID& current);
