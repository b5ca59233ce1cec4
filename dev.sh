#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh run     set up, build and run the application on the demo profile
#   ./dev.sh test    set up, build and run every test with g++, and check every
#                    source with clang's warnings; print the build's cost
#   ./dev.sh clang   build and run every test with clang
#   ./dev.sh tsan    every test binary, whole, built with ThreadSanitizer
#   ./dev.sh asan    every test binary, whole, built with AddressSanitizer and UBSan
#   ./dev.sh bench   build and run the benchmarks, then time the profile page's
#                    calls in Chromium over 10,000 messages (bench/ui)
#   ./dev.sh bench-sync [--large]   time a whole two-folder synchronisation
#                    beside cp -a, rsync -a, unison and FreeFileSync (installs
#                    them for it); --large adds a million files
#   ./dev.sh soak    thousands of random rounds of changes and runs of the launcher,
#                    some of them killed (the model-based rounds of app_tests)
#   ./dev.sh fuzz NAME [libFuzzer args]   build with clang and run one fuzz target,
#                    seeded with its corpus in fuzz/corpus/NAME
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
what=${1:-test}
shift || true

# CPU time, in hundredths of a second, of the processes this script (or the
# subshell whose process id is given) has run and waited for (user and
# system, with everything they ran in turn).
children_cpu() {
  local stat fields
  stat=$(</proc/${1:-$$}/stat)
  # Fields 16 and 17 (cutime, cstime), counted from the one after the name.
  read -ra fields <<<"${stat##*) }"
  echo $(((fields[13] + fields[14]) * 100 / $(getconf CLK_TCK)))
}

# Lines of C++ source and header in the tree, the build folders left out.
source_lines() {
  find "$root" -path "$root/build*" -prune -o -path "$root/.git" -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | xargs -0 cat | wc -l
}
case "$what" in
  run)
    # The application alone, no test binaries or benchmarks, on the demo's
    # profile in a scratch home below the build folder. Without words it
    # synchronises the job "Demo" and ends; words after `run` go instead.
    QUELVAR_TARGETS="libquelvar quelvar stage_files quelvar_new_job" \
      "$root/scripts/setup.sh" "$root/build"
    mapfile -t demo < <("$root/scripts/demo/make-demo.sh" "$root/build")
    (($#)) || set -- -e -s Demo
    exec env "${demo[@]}" "$root/build/stage/bin/quelvar" "$@" ;;
  test)
    before=$(children_cpu)
    "$root/scripts/setup.sh" "$root/build"
    gxx=$(($(children_cpu) - before))
    # clang warns about other things than g++: it reads every source with the
    # same flags, in the same units as the g++ build, warnings as errors, but
    # makes no code (./dev.sh clang builds and runs the suite with it). Read
    # alone, the sources cost twice the CPU time, most of it the headers every
    # unit reads again. The tests wait for servers and timers
    # much of their time: the check runs beside them at a lower priority,
    # taking the cores they leave idle. Not the lowest: on a machine whose
    # every core is busy at normal priority, nice 19 gets about 1.5% of a
    # core and the check ran for most of an hour; nice 10 gets about a tenth.
    check_log="$root/build/clang-check.log"
    check_cpu="$root/build/clang-check.cpu"
    (
      status=0
      CC=clang CXX=clang++ nice -n 10 "$root/scripts/setup.sh" "$root/build-clang-check" \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$root/scripts/syntax-only.sh" \
        -DCMAKE_CXX_LINKER_LAUNCHER="$root/scripts/syntax-only.sh" >"$check_log" 2>&1 || status=$?
      children_cpu "$BASHPID" >"$check_cpu"
      exit "$status"
    ) &
    check_job=$!
    # The tests wait for processes, timers and files more than they compute:
    # twice as many run at once as there are cores.
    tests=0
    (cd "$root/build" && ctest --output-on-failure -j "$((2 * $("$root/scripts/cores.sh")))" "$@") || tests=$?
    echo "Waiting for the clang check ($check_log)"
    checked=0
    wait "$check_job" || checked=$?
    if ((checked)); then
      tail -n 50 "$check_log"
      echo "The clang check failed: $check_log" >&2
    fi
    check=$(<"$check_cpu")
    lines=$(source_lines)
    echo "Build: $(((gxx + check) / 100)) s of CPU (g++ $((gxx / 100)) s, clang check" \
      "$((check / 100)) s) for $lines source lines:" \
      "$(((gxx + check) * 10 / lines)) s per thousand lines"
    ((tests == 0 && checked == 0)) ;;
  clang)
    # The suite built by clang; nobody debugs this build, so it goes without
    # debug information.
    CC=clang CXX=clang++ "$root/scripts/setup.sh" "$root/build-clang" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1
    cd "$root/build-clang" && exec ctest --output-on-failure -j "$("$root/scripts/cores.sh")" "$@" ;;
  tsan|asan)
    # An instrumented compile takes several times the memory and time of a
    # plain one: a third of the cores, at low priority, leaves room for others.
    jobs=${QUELVAR_JOBS:-$(((($("$root/scripts/cores.sh") + 2) / 3)))}
    QUELVAR_JOBS=$jobs nice -n 10 "$root/scripts/setup.sh" "$root/build-$what" -DQUELVAR_SANITIZE="$what"
    # Undefined behaviour is reported and then let run unless told to stop:
    # stopping fails the test that met it.
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
    # What the libraries we call leave or race on; the programs a test starts
    # inherit the same options.
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/lsan.supp}
    # Tests fork children that start threads of their own while threads of
    # earlier tests (the flush helpers) still run in the parent; the child is a
    # process of its own, and ThreadSanitizer would refuse it by default.
    export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/tsan.supp:die_after_fork=0}
    # The model-based rounds are two thirds of app_tests under a sanitizer
    # (ThreadSanitizer: 6 s a round, 49 s a round with a killed run), and at
    # CI's counts the binary came within 17 s of its hour. Sixty rounds make
    # every kind of change many times over, which is what an instrumented run
    # needs; the plain run keeps CI's counts and ./dev.sh soak its thousands.
    export QUELVAR_MODEL_ROUNDS=${QUELVAR_MODEL_ROUNDS:-60}
    export QUELVAR_MODEL_KILLS=${QUELVAR_MODEL_KILLS:-3}
    # An instrumented binary runs slowly: each runs once, shuffled (and the
    # corpus replays), unless words after asan/tsan choose other tests.
    (($#)) || set -- -R '[.](Shuffled|Corpus)$'
    cd "$root/build-$what" && exec nice -n 10 ctest --output-on-failure -j "$jobs" "$@" ;;
  bench)
    "$root/scripts/setup.sh" "$root/build"
    "$root/build/bench/quelvar_bench" "$@"
    QUELVAR_STAGE="$root/build/stage" exec node "$root/bench/ui/profile-calls.mjs" ;;
  bench-sync)
    QUELVAR_PACKAGE_LISTS="$root/scripts/bench-packages.txt" \
      QUELVAR_TARGETS="libquelvar quelvar stage_files quelvar_new_job quelvar_sync_dataset" \
      "$root/scripts/setup.sh" "$root/build"
    exec "$root/bench/sync/sync-bench.sh" "$root/build" "$@" ;;
  soak)
    # The rounds CI runs a few hundred of; QUELVAR_MODEL_SEED repeats a
    # sequence, words after soak go to the test binary.
    QUELVAR_TARGETS="libquelvar quelvar stage_files quelvar_new_job app_tests" \
      "$root/scripts/setup.sh" "$root/build"
    export QUELVAR_MODEL_ROUNDS=${QUELVAR_MODEL_ROUNDS:-3000}
    export QUELVAR_MODEL_KILLS=${QUELVAR_MODEL_KILLS:-300}
    exec "$root/build/tests/app_tests" --gtest_filter='ModelRounds.*' "$@" ;;
  fuzz)
    target=${1:?name of a fuzz target in fuzz/}; shift
    CC=clang CXX=clang++ "$root/scripts/setup.sh" "$root/build-fuzz" -DQUELVAR_FUZZ=ON
    # New inputs go to the build folder; the saved corpus only seeds the run.
    mkdir -p "$root/build-fuzz/corpus/$target"
    exec "$root/build-fuzz/fuzz/$target" "$root/build-fuzz/corpus/$target" \
      "$root/fuzz/corpus/$target" "$@" ;;
  *) echo "usage: ./dev.sh run|test|clang|tsan|asan|bench|bench-sync|soak|fuzz" >&2; exit 2 ;;
esac
