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
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number, chosen by the server itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

export QUENLARK_BIN="$binary"
export QUENLARK_SCREENSHOTS="${QUENLARK_SCREENSHOTS:-$(cd "$here/../.." && pwd)/screenshots}"
mkdir -p "$QUENLARK_SCREENSHOTS"

dbus-run-session -- "$here/with-dunst.sh" npm test
