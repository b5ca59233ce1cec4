// Where a window opens again: its stored (or default) place and size, moved
// whole into the monitor under its centre, and its show command. The
// browser command receives the result (%x %y %w %h).
#pragma once

#include <optional>
#include <span>

namespace qv {

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool operator==(const ScreenRect&) const = default;
};

struct StoredPlacement {
  std::optional<int> left;
  std::optional<int> top;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<int> showCommand;
};

struct RestoredPlacement {
  ScreenRect rect;
  int showCommand = 1;

  bool operator==(const RestoredPlacement&) const = default;
};

inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;

// Unset values count as 0. The monitor is the one holding the rectangle's
// centre, else the first (primary) one; without monitors the rectangle
// stays where it is. A window that was minimised opens normally.
RestoredPlacement RestorePlacement(const StoredPlacement& stored, std::span<const ScreenRect> monitors);

}  // namespace qv
