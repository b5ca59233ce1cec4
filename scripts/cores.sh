#!/usr/bin/env bash
# Prints how many cores this machine lets us use: the ones the process may
# run on (nproc), fewer when its control group's CPU quota allows less. A
# container capped at two cores often shows every core of its host, and a
# build or test run sized by that count starts far more than the cap serves:
# compilers then run out of memory, and tests that wait for a page or a
# server time out.
set -euo pipefail
cores=$(nproc)
if [[ -r /sys/fs/cgroup/cpu.max ]]; then
  read -r quota period </sys/fs/cgroup/cpu.max
  if [[ $quota != max ]] && ((period > 0)); then
    capped=$(((quota + period - 1) / period))
    ((capped < cores)) && cores=$capped
  fi
fi
echo "$((cores > 0 ? cores : 1))"
