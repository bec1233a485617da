#!/usr/bin/env bash
# Builds and runs the benchmarks. The million-cigar data folders are made once and kept in the
# system's temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
for b in build/bench/*Bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
