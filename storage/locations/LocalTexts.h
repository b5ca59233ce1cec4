// The text forms of the local drive legs. A drive is a mount point: its text is
// the mount point ("/", "/media/me/USB"), its display form the volume label
// with the mount point in parentheses ("USB (/media/me/USB)"), and a drive
// bound to a volume that is not mounted reads "Bound drive:". The names below
// a drive follow after a "/"; "\" is a character of names.
#pragma once

#include <string>
#include <string_view>

namespace qv::local {

inline constexpr std::string_view kSeparator = "/";
inline constexpr std::string_view kBoundDrive = "Bound drive";

inline bool IsMountPointText(std::string_view text) { return text.starts_with('/'); }

// "LABEL (mount point)"; the mount point alone without a label.
std::string DisplayForm(std::string_view label, std::string_view mountPoint);

// The rest of a location text after its drive: without one leading "/".
std::string RemainderOf(std::string_view rest);

// Whether the text starts with the mount point, followed by its end or a "/".
bool StartsWithMountPoint(std::string_view text, std::string_view mountPoint);

// A text in display form: the mount point between the first "(/" and the
// first ")" after it that ends the text or stands before a "/"; `rest` is what
// follows that ")".
bool SplitDisplayForm(std::string_view text, std::string& mountPoint, std::string_view& rest);

// A text of the bound form: "Bound drive" in any case, then ":"; `rest` is what
// follows the ":".
bool SplitBoundForm(std::string_view text, std::string_view& rest);

}  // namespace qv::local
