#!/usr/bin/env bash
# Installs what the build needs (only what is missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
# QUELVAR_TARGETS names the targets to build (default: all); QUELVAR_JOBS how many
# compilers run at once (default: one per core); QUELVAR_PACKAGE_LISTS names more
# package lists to install from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < <(cat "$root/scripts/packages.txt" ${QUELVAR_PACKAGE_LISTS:-})
# Debian's npm comes apart from its nodejs; another nodejs may bring its own.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  echo "Installing: ${missing[*]}"
  # Another set-up may be installing at the same time: wait for its lock.
  apt=(apt-get -o DPkg::Lock::Timeout=900)
  $sudo "${apt[@]}" update -qq
  # Servers the tests start themselves (vsftpd, sshd) must not start or stay
  # enabled as services: a policy that refuses every start while installing.
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee $policy >/dev/null && $sudo chmod 755 $policy
    own_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -qq "${missing[@]}" || status=$?
  [[ -n $own_policy ]] && $sudo rm -f $policy
  [[ -z ${status:-} ]] || exit "$status"
  if command -v systemctl >/dev/null; then
    for unit in vsftpd ssh; do
      $sudo systemctl disable --now "$unit" >/dev/null 2>&1 || true
    done
  fi
fi

# The page suites drive Chromium through playwright-core, at the version the
# lock file names.
pages="$root/tests/ui/pages"
if [[ ! -d "$pages/node_modules/playwright-core" ]]; then
  (cd "$pages" && npm ci --no-audit --no-fund --loglevel=error)
fi
# The sign-in tests' OAuth server, at the version its lock file names.
oauth_mock="$root/tests/support/oauth_mock"
if [[ ! -d "$oauth_mock/node_modules/oauth2-mock-server" ]]; then
  (cd "$oauth_mock" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The S3 server of the storage tests, at the version its lock file names.
s3rver="$root/tests/support/s3rver"
if [[ ! -d "$s3rver/node_modules/s3rver" ]]; then
  (cd "$s3rver" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The blob storage emulator of the Azure tests and bench, at the version its
# lock file names (later ones need a newer nodejs than Debian's).
azurite="$root/tests/support/azurite"
if [[ ! -d "$azurite/node_modules/azurite" ]]; then
  (cd "$azurite" && npm ci --no-audit --no-fund --loglevel=error)
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# ccache caches what is compiled against precompiled headers only when told
# that their time stamps may differ.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# Ninja compiles the units of every layer at once, where make would wait at
# each layer's end for its last few. A folder another generator set up is
# configured anew.
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# Line tables are enough for profiles and backtraces; full debug information
# makes a build a third slower.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1" \
  "${launcher[@]}" "$@" >/dev/null
targets=()
for target in ${QUELVAR_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "${QUELVAR_JOBS:-$("$root/scripts/cores.sh")}" "${targets[@]}"
