#!/usr/bin/env bash
# Builds if needed, makes a small sample data folder in a temporary folder, runs the program's
# windows under Xvfb and writes one PNG per window into build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
root="$(pwd)"
build="${TABACORA_BUILD_DIR:-build}"  # another build folder, for people sharing a checkout

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "${TABACORA_JOBS:-$(nproc)}" --target tabacora tabacora-makeconfig tabacora-screenshots tabacora-contrast

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
"$build"/resources/tabacora-makeconfig "$work/data" >/dev/null

out="$root/$build/screenshots"
rm -rf "$out"
mkdir -p "$out"
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build"/tools/tabacora-screenshots "$work/data" "$out"
echo "Screenshots in $build/screenshots/"
# Every text on the windows' wood must read: a contrast of at least 4.5:1.
"$build"/tools/tabacora-contrast "$out"
