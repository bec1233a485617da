#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as errors and runs every
# test; then builds the sanitizer tree and runs every test again there (scripts/sanitize.sh).
# TABACORA_SANITIZE=0 leaves out the sanitizer run (CI never does). Each step's time is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
step() {
  printf '== %s: %s (%d s so far)\n' "$(date +%T)" "$1" "$SECONDS"
}
step "set-up"
bash scripts/setup.sh
step "formatting check"
bash scripts/format.sh --check
# Qt Test's checking macros report to Qt Test's own log: under GoogleTest a failed QTRY_ or QVERIFY
# only returns from the test, which then passes. Tests wait with ASSERT_TRUE(QTest::qWaitFor(...)).
if git grep -nE '\b(QTRY_[A-Z_]+|QVERIFY[A-Z_0-9]*|QCOMPARE[A-Z_]*)\(' -- tests; then
  echo "Qt Test's checking macros cannot fail a GoogleTest test; use ASSERT_TRUE(QTest::qWaitFor(...))" >&2
  exit 1
fi
export TABACORA_WERROR=ON
step "release build"
bash scripts/build.sh
step "release tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
if [ "${TABACORA_SANITIZE:-1}" != 0 ]; then
  step "sanitizer build and tests"
  bash scripts/sanitize.sh
fi
step "done"
