#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (the windows in a virtual X
# server), then runs the fuzzer for a while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs"
# Mesa's software renderer, so the view tests need no graphics card.
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset dev -j"$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  scripts/fuzz.sh "${QUARVEL_FUZZ_SECONDS:-120}"
fi
