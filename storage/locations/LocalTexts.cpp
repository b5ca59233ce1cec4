/*
 * Builds and takes apart the texts of local drives. The split functions write their outputs only
 * on success and leave the "/" after the drive in the rest, for RemainderOf to remove.
 */
#include "storage/locations/LocalTexts.h"

#include "platform/Text.h"

namespace qv::local {

std::string DisplayForm(std::string_view label, std::string_view mountPoint) {
  if (label.empty()) return std::string(mountPoint);
  return std::string(label) + " (" + std::string(mountPoint) + ")";
}

std::string RemainderOf(std::string_view rest) {
  if (rest.starts_with(kSeparator)) rest.remove_prefix(kSeparator.size());
  return std::string(rest);
}

bool StartsWithMountPoint(std::string_view text, std::string_view mountPoint) {
  if (mountPoint.empty() || !text.starts_with(mountPoint)) return false;
  // "/media/me" matches "/media/me/x" but not "/media/me2". The root already ends in the
  // separator, so what follows it needs no further "/".
  return text.size() == mountPoint.size() || mountPoint.ends_with(kSeparator) ||
         text.substr(mountPoint.size()).starts_with(kSeparator);
}

bool SplitDisplayForm(std::string_view text, std::string& mountPoint, std::string_view& rest) {
  const size_t open = text.find("(/");
  if (open == std::string_view::npos) return false;
  for (size_t close = text.find(')', open); close != std::string_view::npos;
       close = text.find(')', close + 1)) {
    // A ")" inside the mount point is passed over: "USB (/media/a)b)/docs" gives "/media/a)b" and
    // the rest "/docs", because the first ")" stands before a "b".
    const std::string_view after = text.substr(close + 1);
    if (!after.empty() && !after.starts_with(kSeparator)) continue;
    mountPoint = std::string(text.substr(open + 1, close - open - 1));
    rest = after;
    return true;
  }
  return false;
}

bool SplitBoundForm(std::string_view text, std::string_view& rest) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos ||
      AsciiLower(text.substr(0, colon)) != AsciiLower(kBoundDrive))
    return false;
  rest = text.substr(colon + 1);
  return true;
}

}  // namespace qv::local
