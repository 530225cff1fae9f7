#!/usr/bin/env bash
# Prints what the command line shows of every model it can find (tree, info,
# check, textures, and the bytes a save writes) into a folder, one file per
# model and command, so that two builds can be compared byte for byte:
#
#   scripts/compare-outputs.sh [--cli CLI] [--inputs DIR] OUT
#   diff -r BEFORE_OUT AFTER_OUT
#
# The models are the shared samples (every *.mdx under the samples folder)
# and inputs made from them and from the fuzzer's seed models: the seeds
# built in code, each sample cut short at a few places, and each sample with
# the size field of each chunk it holds made one larger, one smaller, zero
# and huge. Those are written once into the inputs folder (default
# /tmp/quarvel-compare-inputs) and reused, so that both runs read the same
# files under the same names. Set QUARVEL_SAMPLES to use another samples
# folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="$here/build/release/quarvel-cli"
inputs=/tmp/quarvel-compare-inputs
samples="${QUARVEL_SAMPLES:-/work/shared/samples}"

while [[ $# -gt 1 ]]; do
  case "$1" in
    --cli) cli="$(realpath "$2")"; shift 2 ;;
    --inputs) inputs="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -eq 1 ]] || { echo "usage: $0 [--cli CLI] [--inputs DIR] OUT" >&2; exit 2; }
out="$(realpath -m "$1")"
[[ -x "$cli" ]] || { echo "no command line at $cli" >&2; exit 2; }

make_inputs() {
  mkdir -p "$inputs/samples" "$inputs/derived" "$inputs/seeds"
  (cd "$samples" && find . -name '*.mdx' -exec cp --parents {} "$inputs/samples" \;)
  # Cut short and chunk sizes changed, deterministically.
  python3 - "$inputs/samples" "$inputs/derived" <<'EOF'
import os, struct, sys
src, dst = sys.argv[1], sys.argv[2]
tags = {b"MODL", b"SEQS", b"GLBS", b"MTLS", b"TEXS", b"GEOS", b"GEOA", b"BONE", b"LITE",
        b"HELP", b"ATCH", b"PIVT", b"PREM", b"PRE2", b"CAMS", b"EVTS", b"CLID", b"TXAN",
        b"RIBB", b"CORN", b"VERS"}
for root, _, files in os.walk(src):
    for f in sorted(files):
        data = open(os.path.join(root, f), "rb").read()
        base = os.path.relpath(os.path.join(root, f), src).replace("/", "_")[:-4]
        n = len(data)
        for cut in sorted({n // 3, n // 2, 2 * n // 3, n - 1, n - 5, 70, 300}):
            if 0 < cut < n:
                open(os.path.join(dst, f"{base}.cut{cut}.mdx"), "wb").write(data[:cut])
        if n > 400000:
            continue  # the large ones are cut only
        # The chunks of the top level, walked by their sizes.
        pos = 4
        while pos + 8 <= n:
            tag = data[pos:pos + 4]
            size = struct.unpack_from("<i", data, pos + 4)[0]
            if tag not in tags or size < 0:
                break
            name = tag.decode()
            for label, value in (("plus1", size + 1), ("minus1", size - 1), ("zero", 0),
                                 ("huge", 0x7FFFFFF0)):
                if value < 0:
                    continue
                changed = bytearray(data)
                struct.pack_into("<i", changed, pos + 4, value)
                open(os.path.join(dst, f"{base}.{name}@{pos}.{label}.mdx"), "wb").write(changed)
            pos += 8 + size
EOF
  # The fuzzer's seeds, written by a small program over the build's model
  # library (the builders of tests/support make them).
  local build lib
  build="$(dirname "$cli")"
  lib="$build/model/libquarvel_model.a"
  if [[ -f "$lib" ]]; then
    local tmp
    tmp="$(mktemp -d)"
    c++ -std=c++20 -O1 -I"$here" -I"$here/model" -I"$here/tests/support" -I"$here/fuzz" \
      -DQUARVEL_SAMPLES_DIR="\"$samples\"" "$here/fuzz/write_seeds.cpp" "$here/fuzz/seed_models.cpp" \
      "$here/tests/support/mdx_builder.cpp" "$here/tests/support/record_builders.cpp" "$lib" \
      "$build/base/libquarvel_base.a" \
      -o "$tmp/write_seeds"
    "$tmp/write_seeds" "$inputs/seeds"
    rm -rf "$tmp"
  else
    echo "no model library at $lib: the seeds are left out" >&2
  fi
}

[[ -d "$inputs/samples" ]] || make_inputs

mkdir -p "$out"
# What an earlier run into the same folder left would hide a file missing now.
find "$out" -maxdepth 1 -type f \( -name '*.out' -o -name '*.err' -o -name '*.saved' \) -delete
count=0
while IFS= read -r -d '' rel; do
  key="${rel#./}"
  key="${key//\//_}"
  # Run from the inputs folder with a relative name: the tree's root label
  # is the name as given, the same for both runs.
  set +e
  (cd "$inputs" && "$cli" load "$rel" tree info textures save "$out/$key.saved" check \
    >"$out/$key.out" 2>"$out/$key.err")
  echo "exit $?" >>"$out/$key.out"
  # A save that could not be written leaves no file; say so, so the absence
  # compares too.
  [[ -f "$out/$key.saved" ]] || echo "no saved file" >>"$out/$key.out"
  set -e
  count=$((count + 1))
done < <(cd "$inputs" && find . -type f -print0 | sort -z)
echo "$count models into $out"
