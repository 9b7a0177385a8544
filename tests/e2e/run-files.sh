#!/usr/bin/env bash
# Runs the given e2e test files one at a time, each once: a failure is a failure. Every file is
# run even after one failed, and the failed ones are named at the end.
set -uo pipefail
failed=()
for file in "$@"; do
  node --test --test-concurrency=1 "$file" || failed+=("$file")
done
[ ${#failed[@]} -eq 0 ] || { echo "FAILED: ${failed[*]}"; exit 1; }
