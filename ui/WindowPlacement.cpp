/*
 * Turns a stored window rectangle into one that fits a current monitor. The centre of the stored
 * rectangle picks the monitor, then each axis is clamped into it with the size unchanged.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>

namespace qv {
namespace {

bool Holds(const ScreenRect& monitor, int x, int y) {
  // Right and bottom edges are exclusive, so a centre at x = 1920 belongs to the monitor that
  // starts there, not to the one ending there.
  return x >= monitor.left && x < monitor.right && y >= monitor.top && y < monitor.bottom;
}

}  // namespace

RestoredPlacement RestorePlacement(const StoredPlacement& stored, std::span<const ScreenRect> monitors) {
  RestoredPlacement restored;
  const int left = stored.left.value_or(0);
  const int top = stored.top.value_or(0);
  const int width = stored.width.value_or(0);
  const int height = stored.height.value_or(0);
  restored.rect = {left, top, left + width, top + height};
  if (!monitors.empty()) {
    // Halved with truncation toward zero, as for negative coordinates left of the primary monitor.
    const int centreX = (restored.rect.left + restored.rect.right) / 2;
    const int centreY = (restored.rect.top + restored.rect.bottom) / 2;
    const auto found = std::find_if(monitors.begin(), monitors.end(),
                                    [&](const ScreenRect& monitor) { return Holds(monitor, centreX, centreY); });
    const ScreenRect& monitor = found != monitors.end() ? *found : monitors.front();
    // On a monitor from 0 to 1920, left 1500 with width 800 becomes 1120. For a window wider than
    // the monitor the outer max wins: its left edge stays visible.
    const int newLeft = std::max(monitor.left, std::min(left, monitor.right - width));
    const int newTop = std::max(monitor.top, std::min(top, monitor.bottom - height));
    restored.rect = {newLeft, newTop, newLeft + width, newTop + height};
  }
  restored.showCommand = stored.showCommand.value_or(kShowNormal);
  if (restored.showCommand == kShowMinimized) restored.showCommand = kShowNormal;
  return restored;
}

}  // namespace qv
