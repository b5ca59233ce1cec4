/*
 * Routes messages for the main window through g_target, which is the message loop's queue until
 * another target is installed. Drive and folder notifications wait in g_notifications, and their
 * message carries only a handle that the receiver exchanges for the entry.
 */
#include "app/MainWindowMessages.h"

#include <map>

#include "framework/threads/MessageLoop.h"
#include "platform/Process.h"

namespace qv {
namespace {

class LoopQueueTarget final : public IMainWindowTarget {
 public:
  void Post(uint32_t id, uint64_t wParam, uint64_t lParam) override {
    CMessageLoop::Instance().Queue().Post(id, wParam, lParam);
  }
  std::optional<int64_t> Send(uint32_t id, uint64_t wParam, uint64_t lParam) override {
    Post(id, wParam, lParam);
    return std::nullopt;
  }
};

LoopQueueTarget g_loopQueue;
IMainWindowTarget* g_target = &g_loopQueue;

// Notifications nobody takes must not pile up without end.
constexpr size_t kMaxWaitingNotifications = 1024;
std::map<uint64_t, ShellNotification> g_notifications;
uint64_t g_lastHandle = 0;

}  // namespace

IMainWindowTarget* SetMainWindowTarget(IMainWindowTarget* target) {
  // Null stands for the default queue in both directions, so handing this answer back later
  // restores the earlier target.
  IMainWindowTarget* previous = g_target == &g_loopQueue ? nullptr : g_target;
  g_target = target ? target : &g_loopQueue;
  return previous;
}

void PostMainWindowMessage(uint32_t id, uint64_t wParam, uint64_t lParam) {
  g_target->Post(id, wParam, lParam);
}

std::optional<int64_t> SendMainWindowMessage(uint32_t id, uint64_t wParam, uint64_t lParam) {
  return g_target->Send(id, wParam, lParam);
}

void PostShellNotification(uint32_t message, uint32_t event, std::string path) {
  // Handles only grow, so the map's first entry is the oldest: with 1024 waiting, the next
  // notification pushes that one out.
  if (g_notifications.size() >= kMaxWaitingNotifications)
    g_notifications.erase(g_notifications.begin());
  const uint64_t handle = ++g_lastHandle;
  g_notifications.emplace(handle, ShellNotification{event, std::move(path)});
  // Posted only after the entry is stored, since a target may take the handle at once.
  PostMainWindowMessage(message, handle, static_cast<uint64_t>(CurrentProcessId()));
}

std::optional<ShellNotification> TakeShellNotification(uint64_t handle) {
  // Extracting removes the entry, so a second take of the same handle, or one for a dropped entry,
  // gets nothing.
  auto node = g_notifications.extract(handle);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

}  // namespace qv
