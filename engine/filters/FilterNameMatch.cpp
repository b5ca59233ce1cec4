#include "engine/filters/FilterNameMatch.h"

#include <algorithm>
#include <string>

#include "platform/Text.h"

namespace {

// A to Z count as a to z, nothing else is folded.
template <typename Char>
Char FoldAscii(Char c) {
  return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

template <typename Char>
bool UnitMatches(Char pattern, Char name) {
  return pattern == Char('?') || FoldAscii(pattern) == FoldAscii(name);
}

// Both texts are used up; "*" takes any run, the empty one included. Going
// back only to the latest "*" is enough: an earlier one can never do better.
template <typename Char>
bool WildcardMatch(std::basic_string_view<Char> name, std::basic_string_view<Char> pattern) {
  using View = std::basic_string_view<Char>;
  const size_t lastStar = pattern.rfind(Char('*'));
  size_t n = 0, p = 0;
  size_t starAt = View::npos, resumeName = 0;
  while (n < name.size()) {
    // A "*" is always a wildcard, even where the name holds one itself.
    if (p == lastStar) {
      // After the last "*" the pattern has a fixed length: it can only
      // match the end of the name, so no run needs trying ("*.txt").
      const View tail = pattern.substr(p + 1);
      if (name.size() - n < tail.size()) return false;
      return std::equal(tail.begin(), tail.end(), name.end() - tail.size(), UnitMatches<Char>);
    } else if (p < pattern.size() && pattern[p] == Char('*')) {
      starAt = p++;
      resumeName = n;
    } else if (p < pattern.size() && UnitMatches(pattern[p], name[n])) {
      ++n;
      ++p;
    } else if (starAt != View::npos) {
      p = starAt + 1;
      n = ++resumeName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == Char('*')) ++p;
  return p == pattern.size();
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool MatchesFilterName(std::string_view name, std::string_view pattern) {
  // ".", "*" and "?" have no case, so the texts are read as given and the
  // match folds A to Z itself: no copies once per item and mask.
  if (pattern.size() > 1 && pattern.ends_with(".*") && name.find('.') == std::string_view::npos) {
    if (pattern == "*.*") return true;
    if (pattern.size() >= 3) pattern.remove_suffix(2);
  }
  // "?" takes one UTF-16 unit, as the names were counted where masks were
  // first written; ASCII text has the same units as bytes.
  if (IsAscii(name) && IsAscii(pattern)) return WildcardMatch<char>(name, pattern);
  return WildcardMatch<char16_t>(qv::Utf8ToUtf16(name), qv::Utf8ToUtf16(pattern));
}

bool IsAnyEntryComponent(std::string_view component) {
  return component.empty() || component == "*" || component == "*.*";
}
