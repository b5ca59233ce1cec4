// The word lists of the administrator's policy values: words of ASCII letters,
// digits, "-" and "_", separated by ";".
#pragma once

#include <functional>
#include <string_view>

namespace qv {

// Hands on each word of the list in order. Blanks and tabs before a word are
// skipped; a word ends at ";", or at a blank, tab or NUL after which the rest up
// to the next ";" is ignored; an entry holding any other character is dropped
// up to the next ";", and so is the entry after an empty one.
void ForEachPolicyWord(std::u16string_view text,
                       const std::function<void(std::u16string_view)>& onWord);

}  // namespace qv
