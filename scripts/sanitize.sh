#!/usr/bin/env bash
# Builds the test programs in a debug tree with the address and undefined-behaviour sanitizers in
# build-asan/ and runs every test in it. The first report stops the process that made it, and any
# report at all, from a test program or from a process a test starts, fails the run.
# TABACORA_WERROR=ON makes warnings errors, as in build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTABACORA_BENCH=OFF \
      -DTABACORA_WERROR="${TABACORA_WERROR:-OFF}" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
# Only the test programs: the program and the tools are built (warnings as errors) in build/.
cmake --build build-asan --parallel "${TABACORA_JOBS:-$(nproc)}" --target tbx_all_tests
printf '== %s: sanitizer tests (build took %d s)\n' "$(date +%T)" "$SECONDS"

# Reports go to files as well as failing their process, so that one from a child process that a
# test only expects to end is not lost.
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Leak checking stays off: Qt's plugins and global caches leave memory behind at exit by design.
# The quarantine of freed memory is 64 MiB instead of 256: SQLCipher's key derivation frees memory
# by the megabyte at every file opened, and a larger quarantine only makes each test program fault
# in fresh pages (a ninth of the run's time on two cores). A use of memory freed within the last
# 64 MiB (the objects a window or a test just let go) is still caught.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:detect_stack_use_after_return=1:quarantine_size_mb=64:log_path=$reports/asan:log_exe_name=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan:log_exe_name=1"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  for f in "${found[@]}"; do
    printf '\n==== sanitizer report %s\n' "${f##*/}"
    cat "$f"
  done
  echo "sanitize: ${#found[@]} sanitizer report(s)"
  exit 1
fi
[ "$status" -eq 0 ] && echo "sanitize: every test passed with no sanitizer report"
exit "$status"
