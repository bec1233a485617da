#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as errors and runs every
# test; then builds the sanitizer tree and runs every test again there (scripts/sanitize.sh).
# TABACORA_SANITIZE=0 leaves out the sanitizer run (CI never does).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format.sh --check
export TABACORA_WERROR=ON
bash scripts/build.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
if [ "${TABACORA_SANITIZE:-1}" != 0 ]; then
  bash scripts/sanitize.sh
fi
