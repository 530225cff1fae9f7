#!/usr/bin/env bash
# Exports every sample model as glTF and runs the Khronos glTF validator
# (npm package gltf-validator, installed into build/gltf-validator on first
# use) over each export; fails when one reports an error. Needs node and
# npm; says so and stops where they are not.
#
#   scripts/validate-gltf.sh [CLI] [SAMPLES_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/dev/quarvel-cli}"
samples="${2:-../shared/samples}"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "validate-gltf: node and npm are not here; nothing validated" >&2
  exit 0
fi
tools=build/gltf-validator
if [ ! -d "$tools/node_modules/gltf-validator" ]; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund gltf-validator >/dev/null
fi
cat > "$tools/validate.js" <<'JS'
const fs = require('fs');
const validator = require('gltf-validator');
let failed = 0;
(async () => {
  for (const file of process.argv.slice(2)) {
    const r = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {maxIssues: 100});
    const i = r.issues;
    console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings`);
    for (const m of i.messages.filter((m) => m.severity === 0).slice(0, 10))
      console.log(`  error ${m.code} ${m.pointer || ''}: ${m.message}`);
    if (i.numErrors) failed = 1;
  }
  process.exit(failed);
})();
JS
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
files=()
while IFS= read -r -d '' model; do
  glb="$out/$(basename "${model%.*}").glb"
  "$cli" load "$model" gltf "$glb" >/dev/null
  files+=("$glb")
done < <(find "$samples" -name '*.mdx' -print0 | sort -z)
[ ${#files[@]} -eq 0 ] && { echo "validate-gltf: no sample models in $samples" >&2; exit 0; }
node "$tools/validate.js" "${files[@]}"
