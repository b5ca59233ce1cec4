// What the profile window tells its page through the page function
// "ClientGate": the handshake that gives the page's interface version, and
// the notifications, each a name with its members in a fixed order. A page
// of version 2 gets each as a method-call text; a page of version 1 has a
// function of the notification's name, called with the values in order.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValue.h"

namespace qv {

inline constexpr std::string_view kClientGate = "ClientGate";

enum class PageNotification {
  OnNewJobCreated,
  OnActiveJobChanged,
  OnJobDeleted,
  OnJobsReordered,
  OnJobRenamed,
  OnJobGroupStatusChanged,
  OnAddEventLogMsg,
  OnRemoveEventLogMsg,
  ExtOnAssocChanged,
  ExtOnProfileChanged,
  ExtOnStatusAttributeChanged,
  ExtChangeBannerState,
  ExtOnEventLogChanged,
};

struct PageNotificationForm {
  std::string_view name;
  std::vector<std::string_view> members;
};
const PageNotificationForm& FormOf(PageNotification notification);

struct PageInterfaceVersion {
  int major = 1;
  int minor = 0;
};
// The version of the handshake's answer {"ver":"<major>.<minor>"}; 1.0 for
// any other answer.
PageInterfaceVersion ReadPageInterfaceVersion(std::string_view answer);

// The method-call text of the notification; `values` in the order of its
// members, a missing or empty one left out.
std::string PageNotificationText(PageNotification notification, const std::vector<DaValue>& values);

}  // namespace qv
