#!/usr/bin/env bash
# Builds the tests of the work done on threads of its own (the report engine and the reports: layout
# and record reading; the lists: their readers, index builds and paging) with the thread sanitizer
# into build-tsan/ and runs them. Not part of the CI
# run (it does not fit its time on two cores); run it after changing those threads.
# Qt is not built for the thread sanitizer: tests/reportengine/tsan-qt.supp leaves Qt's own memory
# out, and GLib's slice allocator is turned off so that it needs no suppressing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTABACORA_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan --parallel "${TABACORA_JOBS:-$(nproc)}" --target tbx_tests_reportengine tbx_tests_reports tbx_tests_runtime \
      tbx_tests_browsetools
export G_SLICE=always-malloc
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/reportengine/tsan-qt.supp"
export QT_QPA_PLATFORM=offscreen
# The server-store variants (and the server's paging tests) are left out: their test cluster is started through QProcess, which
# starts children without fork(), and the sanitizer's view of the parent's locks goes wrong after
# that (the same false races the PDF tools showed before they moved to fork and exec). The threads
# they run are the file-store variants' own, which run here.
ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" --timeout 600 -E "_NOT_BUILT|ServerStore|ServerPaging"
