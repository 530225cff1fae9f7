#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (the windows in a virtual X
# server), then runs the model's and the texture decoders' fuzz targets for
# a while each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs"
# Mesa's software renderer, so the view tests need no graphics card.
export LIBGL_ALWAYS_SOFTWARE=1
log="build/dev/ctest-output.txt"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset dev -j"$jobs" 2>&1 | tee "$log" || status=$?

fuzz_status=0
texture_fuzz_status=0
fuzz_ran=0
if [ "$status" -eq 0 ] && [ -f fuzz/CMakeLists.txt ]; then
  fuzz_ran=2
  scripts/fuzz.sh "${QUARVEL_FUZZ_SECONDS:-120}" || fuzz_status=$?
  scripts/fuzz-textures.sh "${QUARVEL_TEXTURE_FUZZ_SECONDS:-60}" || texture_fuzz_status=$?
fi

# One closing line for the whole run: ctest's count, and each fuzz run as
# one test more.
summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1 || true)
if [ -n "$summary" ]; then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
  total=$((total + fuzz_ran))
  [ "$fuzz_status" -ne 0 ] && failed=$((failed + 1))
  [ "$texture_fuzz_status" -ne 0 ] && failed=$((failed + 1))
  echo "tests: $((total - failed)) passed, ${failed} failed"
fi
[ "$status" -eq 0 ] && [ "$fuzz_status" -eq 0 ] && [ "$texture_fuzz_status" -eq 0 ]
