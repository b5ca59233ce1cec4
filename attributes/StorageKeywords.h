// The keywords with which an administrator allows or blocks kinds of storage.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// The storage types a keyword stands for, bit n for type n ("local": the fixed,
// removable and network drives); 0 unless the whole text is a keyword, letter
// case included.
uint32_t GetStorageKindMaskByKeyword(std::u16string_view text);

}  // namespace qv
