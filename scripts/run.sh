#!/usr/bin/env bash
# Installs what is missing, builds the release binaries and starts the
# editor; arguments go to the editor (a model file to open, say).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
if [ -x build/release/quarvel ]; then
  exec build/release/quarvel "$@"
else
  exec build/release/quarvel-cli --help
fi
