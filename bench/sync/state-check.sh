#!/usr/bin/env bash
# Prints a digest of the state documents the launcher writes for the data set
# of the synchronisation benchmark, its times fixed, in a first sync into an
# empty folder (a later run records its own time). The identifiers each run
# makes anew are numbered in the order they first appear, and what a file
# system gives each new file (its inode and change time, as the change stamp)
# and the run's own reading time are masked, so two builds that write the same
# state print the same lines.
# Usage: bench/sync/state-check.sh <build folder> [digests to compare with]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
expected=${2:-}
# One fixed place: the order of a state's entries follows its paths.
work=$build/state-check
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
pair=$work/pair

mkdir -p "$pair"
"$build/bench/quelvar_sync_dataset" make "$pair/a" >/dev/null
find "$pair/a" -exec touch -h -d '2024-01-02 03:04:05.123456789' {} +
mkdir -p "$pair/b" "$pair/home/.config" "$pair/home/.cache" "$pair/all-users" "$pair/run"
chmod 700 "$pair/run"
home=("HOME=$pair/home" "XDG_CONFIG_HOME=$pair/home/.config" "XDG_CACHE_HOME=$pair/home/.cache"
  "XDG_RUNTIME_DIR=$pair/run" "QUELVAR_ALLUSERS_DATA=$pair/all-users")
env "${home[@]}" "$build/stage/bin/quelvar_new_job" Demo "$pair/a" "$pair/b" >/dev/null

# The roots too: the new job wrote into them.
touch -d "2024-01-02 03:04:05.123456789" "$pair/a" "$pair/b"
env "${home[@]}" "$build/stage/bin/quelvar" -e -m -l -s Demo >"$work/log" 2>&1 ||
  { tail -20 "$work/log" >&2; exit 1; }
result=$work/digests
for side in a b; do
  "$build/bench/quelvar_state_document" "$pair/$side/_QUELVAR/metadata.xml" |
    perl -pe 's/\b([0-9A-F]{32})\b/$id{$1} \/\/= sprintf("ID%06d", ++$n)/ge;
      s/(k="m_nChangeStamp" v=")-?[0-9]+/${1}STAMP/g; s/(k="m_nReadingStart.?" v=")[0-9]+/${1}TIME/g' |
    md5sum | sed "s/-\$/$side/" >>"$result"
done
cat "$result"
if [[ -n $expected ]]; then
  diff "$expected" "$result" && echo "The state documents are the same as in $expected."
fi
