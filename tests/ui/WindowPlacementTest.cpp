/*
 * Runs RestorePlacement over a table of stored placements and monitor lists. A stored placement
 * holds left, top, width and height, while the restored rectangle holds edges, so 300 wide at 100
 * ends at 400. The window is shifted into its monitor, not resized: 2900 + 420 passes 3200, so its
 * left edge becomes 2780.
 */
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

// Edges are left, top, right, bottom, so the second monitor is 1280 wide. The first entry serves
// as the primary: a window stored at 5000, 5000 has its centre on neither and lands at 1920 - 300
// = 1620.
const std::vector<ScreenRect> kTwoMonitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};

TEST(WindowPlacement, AWindowIsMovedWholeIntoTheMonitorUnderItsCentre) {
  const struct {
    const char* what;
    StoredPlacement stored;
    std::vector<ScreenRect> monitors;
    RestoredPlacement restored;
  } cases[] = {
      {"inside stays", {100, 100, 300, 300, 1}, kTwoMonitors, {{100, 100, 400, 400}, 1}},
      {"partly off the right edge", {1800, 100, 300, 300, 1}, {{0, 0, 1920, 1080}}, {{1620, 100, 1920, 400}, 1}},
      {"above and left of the screen", {-200, -50, 300, 300, 1}, kTwoMonitors, {{0, 0, 300, 300}, 1}},
      {"on the second monitor", {2900, 800, 420, 320, 1}, kTwoMonitors, {{2780, 704, 3200, 1024}, 1}},
      {"wider than the monitor: its left edge", {500, 10, 2500, 300, 1}, {{0, 0, 1920, 1080}},
       {{0, 10, 2500, 310}, 1}},
      {"centre on no monitor: the primary", {5000, 5000, 300, 300, 1}, kTwoMonitors, {{1620, 780, 1920, 1080}, 1}},
      {"minimised opens normally", {100, 100, 300, 300, 2}, kTwoMonitors, {{100, 100, 400, 400}, 1}},
      {"maximised stays so", {100, 100, 300, 300, 3}, kTwoMonitors, {{100, 100, 400, 400}, 3}},
      {"nothing stored", {}, kTwoMonitors, {{0, 0, 0, 0}, 1}},
      {"no monitors known", {-200, -50, 300, 300, {}}, {}, {{-200, -50, 100, 250}, 1}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    const RestoredPlacement restored = RestorePlacement(entry.stored, entry.monitors);
    EXPECT_EQ(restored.rect, entry.restored.rect);
    EXPECT_EQ(restored.showCommand, entry.restored.showCommand);
  }
}

}  // namespace
}  // namespace qv
