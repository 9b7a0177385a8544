#!/usr/bin/env bash
# Sync end to end with the real engine: every tests/sync/*.test.sh, one at a time, each starting
# and stopping its own Syncthing daemons on 127.0.0.1 (syncthing.sh).
#   tests/sync/run.sh <path to quenlark-cli> [test files...]
# Every file is run even after one failed; the failed ones are named at the end.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="$(realpath "${1:?usage: run.sh <path to quenlark-cli> [test files...]}")"
shift
[ -x "$cli" ] || { echo "not an executable: $cli" >&2; exit 2; }
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=("$here"/*.test.sh)

passed=0
failed=()
for file in "${tests[@]}"; do
    echo "-- $(basename "$file")"
    started=$SECONDS
    if bash "$file" "$cli"; then
        passed=$((passed + 1))
        echo "-- $(basename "$file"): passed in $((SECONDS - started)) s"
    else
        failed+=("$(basename "$file")")
        echo "-- $(basename "$file"): FAILED after $((SECONDS - started)) s"
    fi
done
echo "${passed} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ] || { echo "FAILED: ${failed[*]}"; exit 1; }
