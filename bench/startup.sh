#!/usr/bin/env bash
# How fast the command line starts and works through many files, side by
# side with what it is measured against, as ratios:
#   --version and `load F` (F about 300 kB) against a C++ hello world
#     (dynamically linked to libstdc++, -O2, built here);
#   `batch check` over every shared sample against a shell loop of
#     `load F check`;
#   `batch --jobs 8` against `--jobs 1` over 1000 copies of the samples;
#   `decode` of a 2048 x 2048 BLP against Pillow's Image.open(a).save(b);
#   `tree` of the largest sample beyond its load, per printed line.
# Each figure is the best of three rounds of the mean of several runs,
# timed here with bash's clock (hyperfine is not needed).
#
# Needs: a release build (cmake --preset release && cmake --build --preset
# release), g++, and Debian's python3-pil for the Pillow side.
#   bench/startup.sh [QUARVEL_CLI] [SAMPLES_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build/release/quarvel-cli}
samples=${2:-$here/../shared/samples}
python=/usr/bin/python3  # Debian's, with python3-pil

[ -x "$cli" ] || { echo "no $cli: build the release preset first" >&2; exit 1; }
"$python" -c 'import PIL' 2>/dev/null ||
  { echo "Pillow missing: apt-get install python3-pil" >&2; exit 1; }

work=$(mktemp -d /tmp/quarvel-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Mean milliseconds of one run of the command over $runs runs, the best of
# three rounds.
runs=20
time_ms() {
  local best="" round i start end ms
  for round in 1 2 3; do
    start=$EPOCHREALTIME
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
    end=$EPOCHREALTIME
    ms=$(awk -v a="$start" -v b="$end" -v n="$runs" 'BEGIN { printf "%.3f", (b - a) * 1000 / n }')
    if [ -z "$best" ] || awk -v m="$ms" -v b="$best" 'BEGIN { exit !(m < b) }'; then best=$ms; fi
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '%-44s %10s ms  %-30s %10s ms  %6s\n' "$1" "$2" "$3" "$4" "$(ratio "$2" "$4")"; }

models=()
while IFS= read -r -d '' f; do models+=("$f"); done < \
  <(find "$samples" -type f \( -iname '*.mdx' -o -iname '*.mdl' \) -print0 | sort -z)
[ ${#models[@]} -gt 0 ] || { echo "no models under $samples" >&2; exit 1; }
# The model nearest 300 kB, and the largest.
near=$(for f in "${models[@]}"; do
         s=$(stat -c %s "$f"); echo "$(( s > 300000 ? s - 300000 : 300000 - s )) $f"; done |
       sort -n | head -1 | cut -d' ' -f2-)
largest=$(for f in "${models[@]}"; do echo "$(stat -c %s "$f") $f"; done |
          sort -n | tail -1 | cut -d' ' -f2-)

cat >"$work/hello.cpp" <<'EOF'
#include <iostream>
int main() { std::cout << "hello, world\n"; }
EOF
g++ -O2 -o "$work/hello" "$work/hello.cpp"

echo "quarvel-cli: $cli"
echo "cores: $(nproc), samples: ${#models[@]} models"
printf '%-44s %13s  %-30s %13s  %6s\n' "measured" "time" "against" "time" "ratio"

hello=$(time_ms "$work/hello")
row "--version" "$(time_ms "$cli" --version)" "C++ hello world" "$hello"
row "load $(basename "$near") ($(($(stat -c %s "$near") / 1000)) kB)" \
    "$(time_ms "$cli" load "$near")" "C++ hello world" "$hello"

loop() { for f in "${models[@]}"; do "$cli" load "$f" check; done; }
runs=5
row "batch check (${#models[@]} models)" "$(time_ms "$cli" batch check -- "${models[@]}")" \
    "shell loop of load F check" "$(time_ms loop)"

copies=()
for ((i = 0; i < 1000; i++)); do
  f=${models[i % ${#models[@]}]}
  ext=${f##*.}
  cp "$f" "$work/copy$i.$ext"
  copies+=("$work/copy$i.$ext")
done
runs=2
row "batch --jobs 8 check (1000 files)" "$(time_ms "$cli" batch --jobs 8 check -- "${copies[@]}")" \
    "batch --jobs 1 check" "$(time_ms "$cli" batch --jobs 1 check -- "${copies[@]}")"
rm -f "${copies[@]}"

# A BLP1 of JPEG content, 2048 x 2048, as the game's large textures are: a
# shared texture scaled up with a little noise, so that its pixels are a
# texture's; its channels B, G, R and a fourth (0: Pillow takes it for the
# black of CMYK) in one JPEG, whose tables are the header shared by the
# mips, as the game's tools write it.
"$python" - "$samples/textures/blp1-jpeg-progressive-minimap.blp" "$work/big.blp" <<'EOF'
import io, struct, sys
from PIL import Image, ImageChops
side = 2048
r, g, b = Image.open(sys.argv[1]).convert("RGB").resize((side, side), Image.BICUBIC).split()
r = ImageChops.add(r, Image.effect_noise((side, side), 4), 1, -128)
jpeg = io.BytesIO()
Image.merge("CMYK", (b, g, r, Image.new("L", (side, side), 0))).save(jpeg, "JPEG", quality=90)
data = jpeg.getvalue()
scan = data.index(b"\xff\xda")
header = struct.pack("<4sIIIIII", b"BLP1", 0, 0, side, side, 4, 0)
first = len(header) + 16 * 8 + 4 + scan
with open(sys.argv[2], "wb") as f:
    f.write(header + struct.pack("<16I", first, *[0] * 15))
    f.write(struct.pack("<16I", len(data) - scan, *[0] * 15))
    f.write(struct.pack("<I", scan) + data)
EOF
runs=5
pil() { "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$@"; }
row "decode 2048x2048 BLP1 to PNG" "$(time_ms "$cli" decode "$work/big.blp" "$work/ours.png")" \
    "Pillow open+save" "$(time_ms pil "$work/big.blp" "$work/pillow.png")"
echo "  PNG written: ours $(stat -c %s "$work/ours.png") bytes (RGBA)," \
     "Pillow's $(stat -c %s "$work/pillow.png") bytes (RGB: it drops a BLP's alpha)"

# The largest shared textures and the one above, each decoded to PNG.
runs=10
for f in $(ls -S "$samples"/textures/*.blp "$samples"/textures/*.dds | head -4) "$work/big.blp"; do
  printf '  decode %-36s %10s ms' "$(basename "$f")" "$(time_ms "$cli" decode "$f" "$work/t.png")"
  printf '  %9s bytes of PNG\n' "$(stat -c %s "$work/t.png")"
done
runs=5

items=$("$cli" load "$largest" tree | wc -l)
with=$(time_ms "$cli" load "$largest" tree)
without=$(time_ms "$cli" load "$largest")
echo "tree of $(basename "$largest"): $items lines, load+tree $with ms, load $without ms:" \
     "$(awk -v a="$with" -v b="$without" -v n="$items" 'BEGIN { printf "%.1f", (a - b) * 1e6 / n }') ns a line beyond the load"
