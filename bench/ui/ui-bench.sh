#!/usr/bin/env bash
# Times a page window's start (bench/ui/first-paint.mjs) while stress-ng
# keeps every core busy, as on a loaded desktop.
# Usage: bench/ui/ui-bench.sh <build folder>
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
stress-ng --cpu "$(nproc)" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true' EXIT
node "$here/first-paint.mjs" "$build"
