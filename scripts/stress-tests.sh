#!/usr/bin/env bash
# Runs the tests again and again, to show that none of them depends on time,
# load or luck, and counts the runs that failed. Run it after any change to
# the tests.
#
#   scripts/stress-tests.sh N
#       the README's test command (scripts/test.sh) N times in a row; each
#       run's log goes to build/stress/run-K.log
#   scripts/stress-tests.sh --one-test FILTER COUNT [BINARY]
#       one test of a window test program (build/dev/tests/viewer/viewer_tests
#       unless BINARY is given) COUNT times, many processes at a time, all in
#       one X server with Mesa's software OpenGL: the quick way to show a
#       crash at start or exit, e.g.
#       scripts/stress-tests.sh --one-test ViewerState.ContextMenuItemsRotateZoomAndShowTheAboutBox 3000
#
# QUARVEL_STRESS_CPUS=0,1  pins every process to those cores (taskset), as on
#                          a 2-core CI machine
# QUARVEL_STRESS_JOBS=J    processes at a time for --one-test (default: the
#                          cores there are); 1 for a test that needs the
#                          keyboard focus or an active window (the main
#                          window's tests), since windows in one X server take
#                          them from each other
#
# Ends with one line "stress: R runs, F failed, ..." and exits non-zero if
# any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

pin=()
[ -n "${QUARVEL_STRESS_CPUS:-}" ] && pin=(taskset -c "$QUARVEL_STRESS_CPUS")
out=build/stress
mkdir -p "$out"

usage() {
  echo "usage: scripts/stress-tests.sh N | --one-test FILTER COUNT [BINARY]" >&2
  exit 2
}

if [ "${1:-}" = "--one-test" ]; then
  [ $# -ge 3 ] && [[ "$3" =~ ^[0-9]+$ ]] || usage
  filter=$2 count=$3
  binary=$(realpath -m "${4:-build/dev/tests/viewer/viewer_tests}")
  scripts/install-deps.sh
  cmake --preset dev >/dev/null
  "${pin[@]}" cmake --build --preset dev -j"$("${pin[@]}" nproc)" >/dev/null
  jobs=${QUARVEL_STRESS_JOBS:-$("${pin[@]}" nproc)}
  logs="$out/one-test"
  rm -rf "$logs" && mkdir -p "$logs"
  logs=$(realpath "$logs")
  # ctest's environment for these programs: the software renderer, and the
  # window tests' leak suppressions.
  export LIBGL_ALWAYS_SOFTWARE=1
  [ "$(basename "$binary")" = app_tests ] &&
    export LSAN_OPTIONS="suppressions=$PWD/tests/app/lsan.supp:print_suppressions=0"
  # One X server for all of them, as under ctest.
  each='"$0" --gtest_filter="$1" >"$2/$3.log" 2>&1 || echo "exit status $?" >>"$2/$3.log"'
  start=$(date +%s)
  (cd "$(dirname "$binary")" &&
    "${pin[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" \
      xargs -a <(seq 1 "$count") -P "$jobs" -I{} sh -c "$each" "$binary" "$filter" "$logs" {})
  seconds=$(($(date +%s) - start))
  count_logs() { { grep "$@" "$logs"/*.log || true; } | wc -l; }
  failed=$(count_logs -l '^exit status')
  tracer=$(count_logs -l 'Tracer caught')
  passed=$(count_logs -l 'PASSED')
  if [ "$(count_logs -l 'Running 0 tests')" -ne 0 ]; then
    echo "stress: no test matches $filter" >&2
    exit 2
  fi
  # Keep only the logs of the failed processes.
  { grep -L '^exit status' "$logs"/*.log || true; } | xargs -r rm -f
  echo "stress: $count runs of $filter, $failed failed ($tracer with the leak checker's tracer" \
       "crash), $passed passed, ${jobs} at a time, ${seconds} s; logs of the failed in $logs"
  [ "$failed" -eq 0 ] && [ "$passed" -eq "$count" ]
  exit
fi

[ $# -eq 1 ] && [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ] || usage
runs=$1
failed=0
times=()
for ((k = 1; k <= runs; k++)); do
  log="$out/run-$k.log"
  start=$(date +%s)
  status=0
  "${pin[@]}" scripts/test.sh >"$log" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  times+=("$seconds")
  closing=$(grep -E '^tests: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "run $k: FAILED (exit status $status) in ${seconds} s: ${closing:-no closing line}; see $log"
  else
    echo "run $k: passed in ${seconds} s: $closing"
  fi
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "stress: $runs runs, $failed failed; seconds a run: fastest $(head -n 1 <<<"$sorted")," \
     "median $(sed -n "$(((runs + 1) / 2))p" <<<"$sorted"), slowest $(tail -n 1 <<<"$sorted")" \
     "${QUARVEL_STRESS_CPUS:+(cores $QUARVEL_STRESS_CPUS)}"
[ "$failed" -eq 0 ]
