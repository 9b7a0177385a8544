#!/usr/bin/env bash
# End-to-end tests of the real application:
#   tests/e2e/run.sh <path-to-quenlark-binary> [test files...]
# Starts a virtual display and a private session bus with a notification daemon, then runs
# every test under tests/ with Node's test runner, one app at a time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
binary="$(realpath "${1:?usage: run.sh <path-to-quenlark-binary> [test files...]}")"
shift
# Test files given after the binary (paths under tests/e2e, or absolute) narrow the run.
tests=("$@")
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 2; }

cd "$here"
# Installed afresh when missing or when the lock changed since the last install.
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

# shellcheck source=../../scripts/lib/virtual-display.sh
source "$here/../../scripts/lib/virtual-display.sh"
trap stop_virtual_display EXIT
start_virtual_display

export QUENLARK_BIN="$binary"
export QUENLARK_SCREENSHOTS="${QUENLARK_SCREENSHOTS:-$(cd "$here/../.." && pwd)/screenshots}"
mkdir -p "$QUENLARK_SCREENSHOTS"

[ ${#tests[@]} -gt 0 ] || tests=(tests/*.test.mjs)
dbus-run-session -- "$here/with-dunst.sh" "$here/run-files.sh" "${tests[@]}"
