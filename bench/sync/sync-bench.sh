#!/usr/bin/env bash
# Times a whole synchronisation of two local folders by the launcher beside
# cp -a, rsync -a, unison and FreeFileSync on generated data sets, each run on
# fresh copies, and prints the median of three runs with the ratios and the
# peak memory per item above the idle size of each program.
# Usage: bench/sync/sync-bench.sh <build folder> [--large]   (./dev.sh bench-sync)
# The data sets: "tree" (20,000 files of mean 10 kB in 1,000 folders), "small"
# (100,000 files of mean 1 kB in 5,000 folders) and "flat" (the same files in
# one folder); --large adds "large" (1,000,000 files of mean 1 kB in 50,000
# folders). QUELVAR_BENCH_SETS names others of them, QUELVAR_BENCH_RUNS the runs,
# QUELVAR_BENCH_FILES another number of files for every set (to see how the
# time per item grows, say a flat folder of 10,000 against one of 30,000).
# Scratch data goes below $TMPDIR, else below the build folder.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
sets=${QUELVAR_BENCH_SETS:-tree small flat}
[[ ${2:-} == --large ]] && sets+=" large"
# FreeFileSync is a window program: the whole benchmark runs with one virtual
# display, so no run pays for starting one.
if [[ -z ${QUELVAR_BENCH_DISPLAY:-} ]] && command -v FreeFileSync >/dev/null &&
  command -v xvfb-run >/dev/null; then
  QUELVAR_BENCH_DISPLAY=1 exec xvfb-run -a "$0" "$@"
fi
quelvar=$build/stage/bin/quelvar
dataset=$build/bench/quelvar_sync_dataset
new_job=$build/stage/bin/quelvar_new_job
runs=${QUELVAR_BENCH_RUNS:-3}
work=$(mktemp -d "${TMPDIR:-$build}/sync-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log
tools=(quelvar cp rsync unison)
command -v FreeFileSync >/dev/null && tools+=(ffs)

# A scratch home for the launcher with a profile of one job over the pair. The
# launcher runs without the benchmark's display, as from a system task.
launcher_home() {
  local pair=$1
  mkdir -p "$pair/home/.config" "$pair/home/.cache" "$pair/all-users" "$pair/run"
  chmod 700 "$pair/run"
  quelvar_env=(-u DISPLAY "HOME=$pair/home" "XDG_CONFIG_HOME=$pair/home/.config"
    "XDG_CACHE_HOME=$pair/home/.cache" "XDG_RUNTIME_DIR=$pair/run"
    "QUELVAR_ALLUSERS_DATA=$pair/all-users")
  env "${quelvar_env[@]}" "$new_job" Demo "$pair/a" "$pair/b" >>"$log"
}

# A FreeFileSync batch job of the pair: two-way, files compared by time and
# size, deletions permanent, no dialog left open, its logs in the pair.
ffs_batch() {
  local pair=$1
  mkdir -p "$pair/ffs-logs"
  cat >"$pair/job.ffs_batch" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<FreeFileSync XmlType="BATCH" XmlFormat="17">
    <Compare>
        <Variant>TimeAndSize</Variant>
        <Symlinks>Exclude</Symlinks>
        <IgnoreTimeShift/>
    </Compare>
    <Synchronize>
        <Variant>TwoWay</Variant>
        <DetectMovedFiles>false</DetectMovedFiles>
        <DeletionPolicy>Permanent</DeletionPolicy>
        <VersioningFolder Style="Replace"/>
    </Synchronize>
    <Filter>
        <Include>
            <Item>*</Item>
        </Include>
        <Exclude/>
        <TimeSpan Type="None">0</TimeSpan>
        <SizeMin Unit="None">0</SizeMin>
        <SizeMax Unit="None">0</SizeMax>
    </Filter>
    <FolderPairs>
        <Pair>
            <Left>$pair/a</Left>
            <Right>$pair/b</Right>
        </Pair>
    </FolderPairs>
    <Errors Ignore="false" Retry="0" Delay="5"/>
    <PostSyncCommand Condition="Completion"/>
    <LogFolder>$pair/ffs-logs</LogFolder>
    <EmailNotification Condition="Always"/>
    <Batch>
        <ProgressDialog Minimized="true" AutoClose="true"/>
        <ErrorDialog>Cancel</ErrorDialog>
        <PostSyncAction>None</PostSyncAction>
    </Batch>
</FreeFileSync>
EOF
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
run_unison() { UNISON=$1/unison /usr/bin/time -f %M -o "$1/rss" unison "$1/a" "$1/b" -batch -times -ui text; }
# Exit status 1 is "completed with warnings": the first run of a pair warns
# that it sets the directions of a first synchronisation.
run_ffs() {
  local status=0
  /usr/bin/time -q -f %M -o "$1/rss" FreeFileSync "$1/job.ffs_batch" || status=$?
  ((status <= 1))
}

# Both sides alike, apart from each tool's own state.
check_alike() {
  if ! diff -r -q --exclude=_QUELVAR --exclude=.sync.ffs_db "$1/a" "$1/b" >>"$log"; then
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

# The three runs of a tool that keeps state: first sync, no change, 1 % changed
# on each side; its peak size after each in rss[tool phase].
three_phases() {
  local tool=$1 pair=$work/$1 phase
  for phase in initial unchanged changed; do
    if [[ $phase == changed ]]; then
      "$dataset" change "$pair/a" 0 "${shape[@]}" >>"$log"
      "$dataset" change "$pair/b" 50 "${shape[@]}" >>"$log"
    fi
    measure "$tool $phase" "run_$tool" "$pair"
    rss[$tool $phase]+="$(cat "$pair/rss") "
    check_alike "$pair"
  done
}

# The idle size of the tools that keep state: the same run over two empty
# folders, a pair of its own for each tool, so none meets another's state.
idle_sizes() {
  local run tool pair
  for ((run = 1; run <= runs; run++)); do
    for tool in quelvar unison ffs; do
      [[ " ${tools[*]} " == *" $tool "* ]] || continue
      pair=$work/idle-$tool
      rm -rf "$pair"
      mkdir -p "$pair/a" "$pair/b"
      case $tool in
        quelvar) launcher_home "$pair" ;;
        ffs) ffs_batch "$pair" ;;
      esac
      timed "run_$tool" "$pair" >/dev/null
      rss[$tool idle]+="$(cat "$pair/rss") "
      rm -rf "$pair"
    done
  done
}

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | sed -n "$(((runs + 1) / 2))p"; }
seconds() { [[ -n $1 ]] && awk -v m="$1" 'BEGIN { printf "%.2f s", m / 1000 }' || echo "-"; }
ratio() { [[ -n $1 && -n $2 ]] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }' || echo "-"; }

# One data set: its name, files, mean size and layout.
bench_set() {
  local name=$1 files=${QUELVAR_BENCH_FILES:-$2} mean=$3 layout=$4 items run phase tool
  shape=("$files" "$mean" "$layout")
  items=$files
  [[ $layout == spread ]] && items=$((files + (files >= 2000 ? files / 2000 : 1) * 100))
  ms=() rss=()
  rm -rf "$work/data"
  echo
  echo "Data set \"$name\" in $work: $("$dataset" make "$work/data" "${shape[@]}")"
  idle_sizes
  for ((run = 1; run <= runs; run++)); do
    echo "Run $run of $runs"
    fresh_pair quelvar
    launcher_home "$work/quelvar"
    three_phases quelvar

    fresh_pair cp
    measure "cp initial" run_cp "$work/cp"
    rm -rf "$work/cp"

    fresh_pair rsync
    measure "rsync initial" run_rsync "$work/rsync"
    measure "rsync unchanged" run_rsync_both "$work/rsync"
    "$dataset" change "$work/rsync/a" 0 "${shape[@]}" >>"$log"
    "$dataset" change "$work/rsync/b" 50 "${shape[@]}" >>"$log"
    measure "rsync changed" run_rsync_both "$work/rsync"
    check_alike "$work/rsync"
    rm -rf "$work/rsync"

    fresh_pair unison
    three_phases unison
    rm -rf "$work/unison"

    if [[ " ${tools[*]} " == *" ffs "* ]]; then
      fresh_pair ffs
      ffs_batch "$work/ffs"
      three_phases ffs
      rm -rf "$work/ffs"
    fi
    rm -rf "$work/quelvar"
  done
  rm -rf "$work/data"

  echo
  echo "\"$name\": $items items; median of $runs runs; each run's times in milliseconds in brackets."
  printf '%-22s %-10s %-10s %-10s %-10s %-12s %-8s %-8s %-8s\n' "" Quelvar "cp -a" "rsync -a" \
    unison FreeFileSync Q/cp Q/unison Q/FFS
  for phase in initial unchanged changed; do
    local q c r u f label
    q=$(median "${ms[quelvar $phase]:-}") c=$(median "${ms[cp $phase]:-}")
    r=$(median "${ms[rsync $phase]:-}") u=$(median "${ms[unison $phase]:-}")
    f=$(median "${ms[ffs $phase]:-}")
    case $phase in
      initial) label="initial sync" ;;
      unchanged) label="re-sync, no change" ;;
      changed) label="re-sync, 1% each side" ;;
    esac
    printf '%-22s %-10s %-10s %-10s %-10s %-12s %-8s %-8s %-8s\n' "$label" "$(seconds "$q")" \
      "$(seconds "$c")" "$(seconds "$r")" "$(seconds "$u")" "$(seconds "$f")" "$(ratio "$q" "$c")" \
      "$(ratio "$q" "$u")" "$(ratio "$q" "$f")"
    for tool in "${tools[@]}"; do
      [[ -n ${ms[$tool $phase]:-} ]] && printf '    %-8s [ %s]\n' "$tool" "${ms[$tool $phase]}"
    done
  done
  echo "(rsync re-syncs run rsync -au both ways; cp -a only copies into the empty folder;"
  echo " FreeFileSync's times include its own start, on a virtual display that runs already.)"
  for tool in quelvar unison ffs; do
    [[ -n ${rss[$tool idle]:-} ]] || continue
    local idle peak
    idle=$(median "${rss[$tool idle]}")
    echo "Peak RSS of $tool, idle run over two empty folders: $idle KiB"
    for phase in initial unchanged changed; do
      peak=$(median "${rss[$tool $phase]}")
      awk -v p="$peak" -v i="$idle" -v n="$items" -v phase="$phase" \
        'BEGIN { printf "  %-10s %8d KiB, %6.0f bytes per item above idle\n", phase, p, (p - i) * 1024 / n }'
    done
  done
}

for set in $sets; do
  case $set in
    tree) bench_set tree 20000 10240 spread ;;
    small) bench_set small 100000 1024 spread ;;
    flat) bench_set flat 100000 1024 flat ;;
    large) bench_set large 1000000 1024 spread ;;
    *) echo "no data set \"$set\" (tree, small, flat, large)" >&2; exit 2 ;;
  esac
done
