#include "storage/locations/DevicePart.h"

#include <charconv>
#include <cstdint>

namespace qv::device {

bool SchemeOf(std::string_view text, std::string_view& scheme) {
  const size_t colon = text.find(':');
  if (text.empty() || colon == std::string_view::npos) return false;
  scheme = text.substr(0, colon);
  return true;
}

bool SplitServerPart(std::string_view text, std::string_view& server, std::string& remainder) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size() || text[colon + 1] != '\\')
    return false;
  std::string_view after = text.substr(colon + 2);
  if (after.starts_with('\\')) after.remove_prefix(1);
  const size_t end = after.find('\\');
  server = after.substr(0, end);
  remainder = end == std::string_view::npos ? std::string() : std::string(after.substr(end + 1));
  return true;
}

bool SplitWithScheme(std::string_view text, std::string_view wanted, std::string_view& server,
                     std::string& remainder) {
  std::string_view scheme;
  return SchemeOf(text, scheme) && scheme == wanted && SplitServerPart(text, server, remainder);
}

int32_t LeadingNumber(std::string_view text) {
  int32_t value = 0;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string TakeFirstFolder(std::string& rest) {
  const size_t end = rest.find('\\');
  std::string first = rest.substr(0, end);
  rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  return first;
}

}  // namespace qv::device
