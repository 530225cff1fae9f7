#!/usr/bin/env bash
# Thumbnails of the sample models, made by the thumbnailer the package
# installs (the release build's), assembled into docs/thumbnails.png with
# ImageMagick's montage, installed from Debian when missing. Prints the time
# of each thumbnail. Not part of the tests.
#
#   scripts/contact-sheet.sh [SAMPLES_DIR [SIZE]]
set -euo pipefail
cd "$(dirname "$0")/.."
samples="${1:-../shared/samples/mdx}"
size="${2:-128}"
[ -d "$samples" ] || { echo "no folder $samples" >&2; exit 1; }

if ! command -v montage >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends imagemagick
fi
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target quarvel-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tiles=()
for model in "$samples"/*.mdx; do
  name=$(basename "$model" .mdx)
  start=$(date +%s%N)
  if build/release/quarvel-thumbnailer "$model" "$work/$name.png" "$size" 2>/dev/null; then
    result="thumbnail"
    tiles+=(-label "$(cut -d_ -f3- <<<"$name")" "$work/$name.png")
  else
    result="no thumbnail"
  fi
  printf '%-60s %6.0f ms  %s\n' "$name" "$(( $(date +%s%N) - start ))e-6" "$result"
done
[ ${#tiles[@]} -gt 0 ] || { echo "no sample drew" >&2; exit 1; }
mkdir -p docs
montage -font DejaVu-Sans -pointsize 11 -background white -geometry "${size}x${size}+6+6" \
  -tile 6x "${tiles[@]}" docs/thumbnails.png
echo "docs/thumbnails.png"
