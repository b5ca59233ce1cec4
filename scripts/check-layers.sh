#!/usr/bin/env bash
# Fails when a source file includes a header of a layer its own layer may not
# use (layers.txt). A test file is held to the layer of its path below tests/, the
# shared test support may use every layer, and benchmarks, fuzz targets and the
# launcher are not checked.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' |
  grep -Ev '^(bench|fuzz)/|^app/launcher/' |
  xargs grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
  awk -v table=layers.txt '
    BEGIN {
      while ((getline row < table) > 0) {
        if (row ~ /^[[:space:]]*(#|$)/) continue
        n = split(row, field, /[[:space:]]+/)
        layer[++count] = field[1]; folder[field[1]] = field[2]
        allowed[field[1], field[1]] = 1
        for (i = 3; i <= n; ++i) if (field[i] != "-") allowed[field[1], field[i]] = 1
        top = field[1]
      }
    }
    # The layer of the longest layer folder holding the path; empty for none.
    function layer_of(path,    i, best, length_best) {
      best = ""; length_best = 0
      for (i = 1; i <= count; ++i)
        if (index(path, folder[layer[i]] "/") == 1 && length(folder[layer[i]]) > length_best) {
          best = layer[i]; length_best = length(folder[layer[i]])
        }
      return best
    }
    # An include that starts with ./ or ../ names a path from the folder of the
    # including file: the path from the root, with its dot segments resolved.
    function from_root(file, included,    parts, n, i, kept, path) {
      if (included !~ /^\.\.?\//) return included
      path = file; sub(/[^\/]*$/, "", path)
      n = split(path included, parts, "/"); kept = 0
      for (i = 1; i <= n; ++i) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (kept > 0) --kept; continue }
        stack[++kept] = parts[i]
      }
      path = ""
      for (i = 1; i <= kept; ++i) path = path (i > 1 ? "/" : "") stack[i]
      return path
    }
    {
      file = substr($0, 1, index($0, ":") - 1)
      included = $0; sub(/^[^"]*"/, "", included); sub(/".*$/, "", included)
      included = from_root(file, included)
      own_tests = ""
      if (file ~ /^tests\/support\//) { own = top; own_tests = "tests/support/" }
      else if (file ~ /^tests\//) {
        # tests/storage/local/x.cpp is held to the layer of storage/local.
        own_tests = file; sub(/^tests\//, "", own_tests); own = layer_of(own_tests)
        sub(/\/.*$/, "", own_tests); own_tests = "tests/" own_tests "/"
        if (own == "") { print file ": its test folder names no layer"; ++failures; next }
      } else own = layer_of(file)
      if (own == "") next
      if (included ~ /^tests\//) {
        if (index(included, "tests/support/") != 1 && index(included, own_tests) != 1) {
          print file ": includes " included " of another test folder"; ++failures
        }
        next
      }
      target = layer_of(included)
      if (target != "" && !((own, target) in allowed)) {
        print file ": layer " own " may not include " included " (layer " target ")"; ++failures
      }
    }
    END {
      if (failures) print failures " include(s) against the layer order of layers.txt"
      if (failures) exit 1
      print "every include keeps the layer order"
    }'
