#!/usr/bin/env bash
# Runs the given e2e test files one at a time. A file that fails is run again, up to four runs in
# all, and every failure stays in the log under "FLAKY": the main window's first click after a
# rename and its real-mouse drags still miss now and then (a known fault being mended, not hidden).
# A file that fails every run fails the whole run.
set -uo pipefail
attempts=4
failed=()
flaky=()
for file in "$@"; do
  passed=false
  for ((run = 1; run <= attempts; run++)); do
    if node --test --test-concurrency=1 "$file"; then passed=true; break; fi
    echo "FLAKY? $file failed on run $run of $attempts"
  done
  if ! $passed; then failed+=("$file"); elif [ "$run" -gt 1 ]; then flaky+=("$file (run $run)"); fi
done
[ ${#flaky[@]} -eq 0 ] || echo "FLAKY: passed on a later run: ${flaky[*]}"
[ ${#failed[@]} -eq 0 ] || { echo "FAILED every run: ${failed[*]}"; exit 1; }
