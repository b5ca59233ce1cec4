#include "engine/filters/FilterNameMatch.h"

#include <algorithm>
#include <string>

#include "platform/Text.h"

namespace {

// Both texts are used up; "*" takes any run, the empty one included. Going
// back only to the latest "*" is enough: an earlier one can never do better.
template <typename Char>
bool WildcardMatch(std::basic_string_view<Char> name, std::basic_string_view<Char> pattern) {
  size_t n = 0, p = 0;
  size_t starAt = std::basic_string_view<Char>::npos, resumeName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == Char('?') || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == Char('*')) {
      starAt = p++;
      resumeName = n;
    } else if (starAt != std::basic_string_view<Char>::npos) {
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
  const std::string lowerName = qv::AsciiLower(name);
  std::string lowerPattern = qv::AsciiLower(pattern);
  if (lowerPattern.size() > 1 && lowerPattern.ends_with(".*") &&
      lowerName.find('.') == std::string::npos) {
    if (lowerPattern == "*.*") return true;
    if (lowerPattern.size() >= 3) lowerPattern.resize(lowerPattern.size() - 2);
  }
  // "?" takes one UTF-16 unit, as the names were counted where masks were
  // first written; ASCII text has the same units as bytes.
  if (IsAscii(lowerName) && IsAscii(lowerPattern))
    return WildcardMatch<char>(lowerName, lowerPattern);
  return WildcardMatch<char16_t>(qv::Utf8ToUtf16(lowerName), qv::Utf8ToUtf16(lowerPattern));
}

bool IsAnyEntryComponent(std::string_view component) {
  return component.empty() || component == "*" || component == "*.*";
}
