#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need (once; later runs are quick).
set -euo pipefail
packages=(qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-charts-dev libqt6opengl6-dev libsqlcipher-dev libssl-dev sqlcipher
          xvfb xauth poppler-utils imagemagick fonts-dejavu-core fonts-liberation fonts-urw-base35
          cmake ninja-build pkg-config g++ lld libgtest-dev libgmock-dev libbenchmark-dev clang-format
          postgresql postgresql-contrib libpq-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
