// The verdict of a version-check page: the text of its first element whose
// id or name is "version_check_result", without trailing white space and in
// lower case. The update service's reply is read here, by the program, and
// shown to the user in a frame that runs none of its scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// No verdict when the page has no such element.
std::optional<std::string> ReadVersionVerdict(std::string_view html);

struct VersionCheckReply {
  bool fetched = false;
  std::string page;  // the reply as it came, to be shown
  std::optional<std::string> verdict;
  std::string failure;  // why nothing was fetched
};

// Fetches the update service's page (1 MiB, 30 s, certificates checked).
// Blocks: run it on a worker.
VersionCheckReply FetchVersionCheckReply(const std::string& address);

}  // namespace qv
