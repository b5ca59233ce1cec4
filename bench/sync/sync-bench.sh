#!/usr/bin/env bash
# Times a whole synchronisation of two local folders by the launcher beside
# cp -a, rsync -a and unison on one generated data set, each run on fresh
# copies, and prints the median of three runs with the ratios and the
# launcher's peak memory per item above its idle size.
# Usage: bench/sync/sync-bench.sh <build folder>   (./dev.sh bench-sync)
# Scratch data goes below $TMPDIR, else below the build folder.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
quelvar=$build/stage/bin/quelvar
dataset=$build/bench/quelvar_sync_dataset
new_job=$build/stage/bin/quelvar_new_job
runs=${QUELVAR_BENCH_RUNS:-3}
work=$(mktemp -d "${TMPDIR:-$build}/sync-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log
items=21000  # 20,000 files and 1,000 folders

echo "Data set in $work"
"$dataset" make "$work/data"

# A scratch home for the launcher with a profile of one job over the pair.
launcher_home() {
  local pair=$1
  mkdir -p "$pair/home/.config" "$pair/home/.cache" "$pair/all-users" "$pair/run"
  chmod 700 "$pair/run"
  quelvar_env=("HOME=$pair/home" "XDG_CONFIG_HOME=$pair/home/.config"
    "XDG_CACHE_HOME=$pair/home/.cache" "XDG_RUNTIME_DIR=$pair/run"
    "QUELVAR_ALLUSERS_DATA=$pair/all-users")
  env "${quelvar_env[@]}" "$new_job" Demo "$pair/a" "$pair/b" >>"$log"
}

# Milliseconds the command took; a failing command ends the benchmark.
timed() {
  local start end
  start=$(date +%s%N)
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: $*" >&2
    tail -20 "$log" >&2
    return 1
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The launcher's run with its peak resident size (KiB) in $pair/rss.
run_quelvar() {
  local pair=$1
  env "${quelvar_env[@]}" /usr/bin/time -f %M -o "$pair/rss" "$quelvar" -e -m -l -s Demo
}
run_cp() { cp -a "$1/a/." "$1/b/"; }
run_rsync() { rsync -a "$1/a/" "$1/b/"; }
run_rsync_both() { rsync -au "$1/a/" "$1/b/" && rsync -au "$1/b/" "$1/a/"; }
# Modification times kept as cp -a and rsync -a keep them.
run_unison() { UNISON=$1/unison unison "$1/a" "$1/b" -batch -times -ui text; }

# Both sides alike, apart from each tool's own state.
check_alike() {
  if ! diff -r -q --exclude=_QUELVAR "$1/a" "$1/b" >>"$log"; then
    echo "the folders of $1 differ after the run" >&2
    return 1
  fi
}

declare -A ms rss
# Runs the command timed and keeps its time under the key.
measure() {
  local key=$1 time
  shift
  time=$(timed "$@")
  ms[$key]+="$time "
}

fresh_pair() {
  local pair=$work/$1
  rm -rf "$pair"
  mkdir -p "$pair/b"
  cp -a "$work/data" "$pair/a"
}

# The launcher's idle size: the same run over two empty folders.
for ((run = 1; run <= runs; run++)); do
  pair=$work/idle
  rm -rf "$pair"
  mkdir -p "$pair/a" "$pair/b"
  launcher_home "$pair"
  timed run_quelvar "$pair" >/dev/null
  rss[idle]+="$(cat "$pair/rss") "
done

for ((run = 1; run <= runs; run++)); do
  echo "Run $run of $runs"
  fresh_pair quelvar
  launcher_home "$work/quelvar"
  for phase in initial unchanged changed; do
    if [[ $phase == changed ]]; then
      "$dataset" change "$work/quelvar/a" 0 >>"$log"
      "$dataset" change "$work/quelvar/b" 50 >>"$log"
    fi
    measure "quelvar $phase" run_quelvar "$work/quelvar"
    rss[$phase]+="$(cat "$work/quelvar/rss") "
    check_alike "$work/quelvar"
  done

  fresh_pair cp
  measure "cp initial" run_cp "$work/cp"
  rm -rf "$work/cp"

  fresh_pair rsync
  measure "rsync initial" run_rsync "$work/rsync"
  measure "rsync unchanged" run_rsync_both "$work/rsync"
  "$dataset" change "$work/rsync/a" 0 >>"$log"
  "$dataset" change "$work/rsync/b" 50 >>"$log"
  measure "rsync changed" run_rsync_both "$work/rsync"
  check_alike "$work/rsync"
  rm -rf "$work/rsync"

  fresh_pair unison
  for phase in initial unchanged changed; do
    if [[ $phase == changed ]]; then
      "$dataset" change "$work/unison/a" 0 >>"$log"
      "$dataset" change "$work/unison/b" 50 >>"$log"
    fi
    measure "unison $phase" run_unison "$work/unison"
  done
  check_alike "$work/unison"
  rm -rf "$work/unison" "$work/quelvar"
done

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | sed -n "$(((runs + 1) / 2))p"; }
seconds() { [[ -n $1 ]] && awk -v m="$1" 'BEGIN { printf "%.2f s", m / 1000 }' || echo "-"; }
ratio() { [[ -n $1 && -n $2 ]] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }' || echo "-"; }

echo
echo "Median of $runs runs; each run's times in milliseconds in brackets."
printf '%-22s %-10s %-10s %-10s %-10s %-8s %-8s\n' "" Quelvar "cp -a" "rsync -a" unison Q/cp Q/unison
for phase in initial unchanged changed; do
  q=$(median "${ms[quelvar $phase]:-}") c=$(median "${ms[cp $phase]:-}")
  r=$(median "${ms[rsync $phase]:-}") u=$(median "${ms[unison $phase]:-}")
  case $phase in
    initial) label="initial sync" ;;
    unchanged) label="re-sync, no change" ;;
    changed) label="re-sync, 1% each side" ;;
  esac
  printf '%-22s %-10s %-10s %-10s %-10s %-8s %-8s\n' "$label" "$(seconds "$q")" "$(seconds "$c")" \
    "$(seconds "$r")" "$(seconds "$u")" "$(ratio "$q" "$c")" "$(ratio "$q" "$u")"
  for tool in quelvar cp rsync unison; do
    [[ -n ${ms[$tool $phase]:-} ]] && printf '    %-8s [ %s]\n' "$tool" "${ms[$tool $phase]}"
  done
done
echo "(rsync re-syncs run rsync -au both ways; cp -a only copies into the empty folder.)"
idle=$(median "${rss[idle]}")
echo
echo "Quelvar peak RSS, idle run over two empty folders: $idle KiB"
for phase in initial unchanged changed; do
  peak=$(median "${rss[$phase]}")
  awk -v p="$peak" -v i="$idle" -v n="$items" -v phase="$phase" \
    'BEGIN { printf "  %-10s %7d KiB, %6.0f bytes per item above idle (%d items)\n", phase, p, (p - i) * 1024 / n, n }'
done
