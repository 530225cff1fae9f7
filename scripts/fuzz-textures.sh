#!/usr/bin/env bash
# Builds the texture decoders' libFuzzer target (the fuzz preset, clang 14)
# and runs it for SECONDS over a working corpus seeded with the shared
# texture samples (each prefixed with the byte that picks its file name).
# Fails on any finding; the input is left in build/fuzz/texture-findings/.
#
#   scripts/fuzz-textures.sh 60              one process, as CI runs it
#   QUARVEL_FUZZ_JOBS=4 scripts/fuzz-textures.sh 1800
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz-textures.sh SECONDS" >&2
  exit 2
fi
jobs="${QUARVEL_FUZZ_JOBS:-1}"
samples="${QUARVEL_SAMPLES_DIR:-../shared/samples/mdx}/.."

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${QUARVEL_BUILD_JOBS:-$(nproc)}" --target fuzz_texture

work=build/fuzz/texture-corpus
findings=build/fuzz/texture-findings
rm -rf "$work" "$findings"
mkdir -p "$work/found" "$work/seeds" "$findings"
# The first byte of an input picks the name the bytes come with: 0 .blp,
# 1 .tga, 2 .dds, 3 .png.
n=0
while IFS= read -r -d '' file; do
  case "${file,,}" in
    *.tga) pick='\x01' ;;
    *.dds) pick='\x02' ;;
    *) pick='\x00' ;;
  esac
  { printf "$pick"; head -c 65536 "$file"; } > "$work/seeds/$n"
  n=$((n + 1))
done < <(find "$samples/textures" "$samples/maps" -type f \( -iname '*.blp' -o -iname '*.tga' -o -iname '*.dds' \) -print0 2>/dev/null)

# No single allocation may pass the largest image (256 MiB) plus the decode
# margin (64 MiB).
options=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=320 -timeout=10
         -max_len=70000 -artifact_prefix="$findings/" -print_final_stats=1)
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")

status=0
build/fuzz/fuzz/fuzz_texture "${options[@]}" "$work/found" "$work/seeds" || status=$?
found=$(find "$findings" -type f | wc -l)
echo "fuzz-textures: ${seconds} s, ${n} seeds, $(find "$work/found" -type f | wc -l) new inputs, ${found} findings"
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz-textures: FAILED (exit status $status); reproduce with build/fuzz/fuzz/fuzz_texture" \
       "FILE and keep a minimal input, built in code, as a test in tests/textures/" >&2
  find "$findings" -type f >&2
  exit 1
fi
