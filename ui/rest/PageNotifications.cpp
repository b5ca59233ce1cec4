/*
 * Keeps the name and member names of each page notification in one table, and builds a
 * notification's JSON method-call text by pairing those names with the caller's values. It also
 * reads the page's interface version from the handshake answer, where an unreadable text ends in
 * the default version instead of an error.
 */
#include "ui/rest/PageNotifications.h"

#include <charconv>

#include "settings/documents/Json.h"
#include "ui/rest/JsonTexts.h"

namespace qv {
namespace {

const std::array<PageNotificationForm, 13>& Forms() {
  // The enum value is the index into this table, so the rows must stand in the order of
  // PageNotification; FormOf checks no range.
  static const std::array<PageNotificationForm, 13> forms{{
      {"OnNewJobCreated", {"jobID"}},
      {"OnActiveJobChanged", {"jobID"}},
      {"OnJobDeleted", {"jobID"}},
      {"OnJobsReordered", {}},
      {"OnJobRenamed", {"jobID"}},
      {"OnJobGroupStatusChanged", {"groupID", "status"}},
      {"OnAddEventLogMsg", {"severity", "time", "msg"}},
      {"OnRemoveEventLogMsg", {"count"}},
      {"ExtOnAssocChanged", {"jobID"}},
      {"ExtOnProfileChanged", {}},
      {"ExtOnStatusAttributeChanged", {"jobID", "status"}},
      {"ExtChangeBannerState", {"status"}},
      {"ExtOnEventLogChanged", {"status"}},
  }};
  return forms;
}

// Decimal digits only, the whole text.
bool ReadNumber(std::string_view text, int& number) {
  // Nine digits at most, so the largest value, 999999999, still fits a 32-bit int.
  if (text.empty() || text.size() > 9) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars alone would take "-1", hence the sign test, and it stops quietly at the "x" of
  // "2x", hence the test for the end.
  return error == std::errc() && end == text.data() + text.size() && text.front() != '-' &&
         text.front() != '+';
}

}  // namespace

const PageNotificationForm& FormOf(PageNotification notification) {
  return Forms()[static_cast<size_t>(notification)];
}

PageInterfaceVersion ReadPageInterfaceVersion(std::string_view answer) {
  const PageInterfaceVersion fallback;
  if (answer.empty()) return fallback;
  const std::unique_ptr<JsonValue> parsed = JsonParse(answer);
  if (!parsed) return fallback;
  const std::string* version = JsonTextMember(*parsed, "ver");
  if (!version) return fallback;
  const size_t point = version->find('.');
  PageInterfaceVersion read;
  // "2.1" splits into 2 and 1. "2" has no point, and "2.1.3" leaves "1.3" as the minor part, so
  // both give the fallback.
  if (point == std::string::npos ||
      !ReadNumber(std::string_view(*version).substr(0, point), read.major) ||
      !ReadNumber(std::string_view(*version).substr(point + 1), read.minor))
    return fallback;
  return read;
}

std::string PageNotificationText(PageNotification notification,
                                 const std::vector<DaValue>& values) {
  const PageNotificationForm& form = FormOf(notification);
  std::vector<JsonCallMember> members;
  // Values and names pair by position, and the shorter list ends the loop: surplus values are
  // dropped.
  for (size_t i = 0; i < form.members.size() && i < values.size(); ++i)
    members.push_back({form.members[i], values[i]});
  return FormatJsonMethodCall(form.name, members);
}

}  // namespace qv
