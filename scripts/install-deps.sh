#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and packaging
# Quarvel need, the missing ones only, without asking anything. The package
# and its test: dpkg-dev (dpkg-shlibdeps) and file for CPack, and the
# desktop's own tools to check what the package installs.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-base-dev-tools
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-dev libegl-mesa0
  libgtest-dev libbenchmark-dev
  libjpeg62-turbo-dev libsquish-dev qt6-image-formats-plugins libjpeg-turbo-progs
  libpng-dev libtiff-dev
  xvfb xauth xdg-utils
  dpkg-dev file desktop-file-utils shared-mime-info libglib2.0-bin man-db
  clang-14 libclang-rt-14-dev
  libtinygltf-dev nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
