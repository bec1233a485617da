#!/usr/bin/env bash
# Configures and builds into build/ (release with debug info); arguments name targets (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "${TABACORA_JOBS:-$(nproc)}" "${targets[@]}"
