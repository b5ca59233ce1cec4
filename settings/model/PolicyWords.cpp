/*
 * Splits the text in one pass with a three-state scan and copies nothing: the views handed to the
 * callback point into the caller's text and are valid only as long as it is. For example "ab; c
 * d;x!y;z" yields "ab", "c" and "z".
 */
#include "settings/model/PolicyWords.h"

namespace qv {
namespace {

bool IsWordUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
}

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

enum class ReadState { BetweenWords, InWord, Skipping };

}  // namespace

void ForEachPolicyWord(std::u16string_view text,
                       const std::function<void(std::u16string_view)>& onWord) {
  ReadState state = ReadState::BetweenWords;
  size_t wordStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    switch (state) {
      case ReadState::BetweenWords:
        if (IsWordUnit(unit)) {
          wordStart = i;
          state = ReadState::InWord;
        } else if (!IsBlank(unit)) {
          // A ";" ends up here as well, so ";a;b" yields only "b": the first ";" starts skipping
          // and the second one ends it.
          state = ReadState::Skipping;
        }
        break;
      case ReadState::InWord:
        if (IsWordUnit(unit)) break;
        if (unit == u';' || IsBlank(unit) || unit == u'\0')
          onWord(text.substr(wordStart, i - wordStart));
        state = unit == u';' ? ReadState::BetweenWords : ReadState::Skipping;
        break;
      case ReadState::Skipping:
        if (unit == u';') state = ReadState::BetweenWords;
        break;
    }
  }
  // The last word needs no closing ";".
  if (state == ReadState::InWord) onWord(text.substr(wordStart));
}

}  // namespace qv
