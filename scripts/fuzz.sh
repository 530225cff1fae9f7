#!/usr/bin/env bash
# Builds the libFuzzer target (the fuzz preset, clang 14) and runs it for
# SECONDS on a fresh working corpus: the seed models built in code, every
# input kept in tests/fuzz/regressions/, and the sample models when their
# folder is there (read in place, never copied). Fails on any finding; the
# input that caused it is left in build/fuzz/findings/.
#
#   scripts/fuzz.sh 120                      one process, as CI runs it
#   QUARVEL_FUZZ_JOBS=4 scripts/fuzz.sh 1800  four worker processes
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh SECONDS" >&2
  exit 2
fi
jobs="${QUARVEL_FUZZ_JOBS:-1}"
samples="${QUARVEL_SAMPLES_DIR:-../shared/samples/mdx}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target fuzz_load fuzz_seeds

work=build/fuzz/corpus-work
findings=build/fuzz/findings
rm -rf "$work" "$findings"
mkdir -p "$work/found" "$work/seeds" "$findings"
build/fuzz/fuzz/fuzz_seeds "$work/seeds"
if [ -d tests/fuzz/regressions ]; then
  find tests/fuzz/regressions -maxdepth 1 -type f -exec cp {} "$work/seeds/" \;
fi

# New inputs go to the first folder only; the others are read.
corpora=("$work/found" "$work/seeds")
[ -d "$samples" ] && corpora+=("$samples")

# Inputs stay within 64 KiB, so that the fuzzer runs hundreds of them a
# second; a larger sample comes in as its first 64 KiB (whole files, and
# every cut of them, are what the corpus tests go through).
options=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=10
         -max_len=65536 -dict=fuzz/mdx.dict -artifact_prefix="$findings/" -print_final_stats=1)
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")

status=0
build/fuzz/fuzz/fuzz_load "${options[@]}" "${corpora[@]}" || status=$?
found=$(find "$findings" -type f | wc -l)
echo "fuzz: ${seconds} s, $(find "$work/found" -type f | wc -l) new inputs, ${found} findings"
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz: FAILED (exit status $status); reproduce with build/fuzz/fuzz/fuzz_load FILE," \
       "minimise with -minimize_crash=1, and keep a minimal input that holds no bytes of a" \
       "sample model in tests/fuzz/regressions/" >&2
  find "$findings" -type f >&2
  exit 1
fi
