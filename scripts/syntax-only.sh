#!/usr/bin/env bash
# A compiler and linker launcher for a build that only checks its sources:
# each source is read by the compiler with every flag and warning of the
# build (warnings as errors included), but no code is made. The object file
# and the linked file are left empty, so the build tool sees them done and
# checks again only what changed. Precompiled headers are made as usual,
# since the sources read them.
#   cmake -DCMAKE_CXX_COMPILER_LAUNCHER=scripts/syntax-only.sh \
#         -DCMAKE_CXX_LINKER_LAUNCHER=scripts/syntax-only.sh ...
set -euo pipefail
words=("$@")
compiles=0
output=
for ((i = 0; i < ${#words[@]}; ++i)); do
  case "${words[i]}" in
    -emit-pch) exec "$@" ;;
    -c) compiles=1 ;;
    -o) output=${words[i + 1]} ;;
  esac
done
if ((compiles)); then
  checked=()
  for ((i = 0; i < ${#words[@]}; ++i)); do
    case "${words[i]}" in
      -c) checked+=(-fsyntax-only) ;;
      -o) ((++i)) ;;
      *) checked+=("${words[i]}") ;;
    esac
  done
  "${checked[@]}"
fi
[[ -n "$output" ]] && : >"$output"
exit 0
