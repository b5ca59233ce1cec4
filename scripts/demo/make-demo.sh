#!/usr/bin/env bash
# Makes the demo of `./dev.sh run` below a build folder: a scratch home with a
# profile of one job "Demo" over two sample folders, the first with a few
# files, the second empty, and the trace log kept in a file. Prints the environment the application runs in,
# one VARIABLE=value a line. Usage: scripts/demo/make-demo.sh <build folder>
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
demo=$build/demo
mkdir -p "$demo/home/.config" "$demo/home/.cache" "$demo/all-users" "$demo/run" \
  "$demo/folders/left" "$demo/folders/right"
chmod 700 "$demo/run"
if [[ -z "$(ls -A "$demo/folders/left")" ]]; then
  printf 'The first sample file.\n' > "$demo/folders/left/notes.txt"
  mkdir -p "$demo/folders/left/photos"
  head -c 300000 /dev/urandom > "$demo/folders/left/photos/holiday.jpg"
  printf 'Kept alike by Quelvar.\n' > "$demo/folders/left/photos/readme.txt"
fi
environment=(
  "HOME=$demo/home"
  "XDG_CONFIG_HOME=$demo/home/.config"
  "XDG_CACHE_HOME=$demo/home/.cache"
  "XDG_RUNTIME_DIR=$demo/run"
  "QUELVAR_ALLUSERS_DATA=$demo/all-users"
)
env "${environment[@]}" "$build/stage/bin/quelvar_new_job" --log-to-file Demo "$demo/folders/left" \
  "$demo/folders/right" > /dev/null
printf '%s\n' "${environment[@]}"
