#!/usr/bin/env bash
# Links the staged file-manager extension where Nautilus loads it: the module
# into Nautilus's extension folder (it finds the launcher beside the file the
# link leads to) and its menu icons into the hicolor icon theme. Run as root.
# Usage: scripts/link-extension.sh [stage folder]   (default: build/stage)
# QUELVAR_NAUTILUS_EXTENSIONS and QUELVAR_ICON_THEME name other folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(realpath "${1:-$root/build/stage}")
module=$stage/bin/libludmoor.so
[[ -f $module ]] || { echo "link-extension: no module at $module (build first)" >&2; exit 1; }
extensions=${QUELVAR_NAUTILUS_EXTENSIONS:-$(pkg-config --variable=extensiondir libnautilus-extension-4)}
theme=${QUELVAR_ICON_THEME:-/usr/local/share/icons/hicolor}

mkdir -p "$extensions" "$theme/16x16/apps"
ln -sfn "$module" "$extensions/libludmoor.so"
for icon in "$stage"/icons/hicolor/16x16/apps/*.png; do
  ln -sfn "$icon" "$theme/16x16/apps/$(basename "$icon")"
done
echo "linked $module into $extensions; restart Nautilus (nautilus -q) to load it"
