#!/usr/bin/env bash
# Builds the release binaries and the Debian package
# build/release/quarvel_VERSION_ARCH.deb (CPack; dependencies found by
# dpkg-shlibdeps). Install it with
#   sudo apt install ./build/release/quarvel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
rm -f build/release/quarvel_*.deb
(cd build/release && cpack)
ls -l build/release/quarvel_*.deb
