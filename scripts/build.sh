#!/usr/bin/env bash
# Configures and builds into build/ (release with debug info); arguments name targets (default: all).
# TABACORA_WERROR=ON makes warnings errors (scripts/test.sh sets it; the setting stays in the cache).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "${TABACORA_WERROR:-}" ] && options+=(-DTABACORA_WERROR="$TABACORA_WERROR")
cmake -S . -B build -G Ninja "${options[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "${TABACORA_JOBS:-$(nproc)}" "${targets[@]}"
