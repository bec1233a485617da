#!/usr/bin/env bash
# Formats every C++ source of the project with the checked-in .clang-format; with --check it only
# reports the files that differ and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash scripts/setup.sh
# New files count before they are added.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  # A few clang-format processes over many files each (one per file took most of the check's time);
  # each names the places that would change.
  status=0
  report=$([ ${#files[@]} -eq 0 ] || printf '%s\0' "${files[@]}" | xargs -0 -r -n 64 -P "$(nproc)" clang-format --style=file --dry-run --Werror 2>&1) ||
    status=$?
  mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'Not formatted (run make format):\n'; printf '  %s\n' "${bad[@]}"
    exit 1
  fi
  if [ "$status" -ne 0 ]; then
    printf '%s\n' "$report" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  clang-format --style=file -i "${files[@]}"
fi
