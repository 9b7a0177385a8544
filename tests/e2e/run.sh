#!/usr/bin/env bash
# End-to-end tests of the real application:
#   tests/e2e/run.sh <path-to-quenlark-binary>
# Starts a virtual display and a private session bus with a notification daemon, then runs
# every test under tests/ with Node's test runner, one app at a time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
binary="$(realpath "${1:?usage: run.sh <path-to-quenlark-binary>}")"
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 2; }

cd "$here"
# Installed afresh when missing or when the lock changed since the last install.
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

work="$(mktemp -d)"
VIRTUAL_DISPLAY_PID=""
cleanup() {
  [ -n "$VIRTUAL_DISPLAY_PID" ] && kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../../scripts/lib/virtual-display.sh
source "$here/../../scripts/lib/virtual-display.sh"
start_virtual_display "$work"

export QUENLARK_BIN="$binary"
export QUENLARK_SCREENSHOTS="${QUENLARK_SCREENSHOTS:-$(cd "$here/../.." && pwd)/screenshots}"
mkdir -p "$QUENLARK_SCREENSHOTS"

dbus-run-session -- "$here/with-dunst.sh" npm test
