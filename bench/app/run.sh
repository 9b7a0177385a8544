#!/usr/bin/env bash
# Whole-application benchmark (not part of the tests): cold start and peak memory of quenlark
# beside a bare Qt WebEngine window.
#   bench/app/run.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
runs="${2:-5}"
cmake --build "$build" --target quenlark quenlark_bench_floor >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# A session bus of its own, as on a desktop (without one Qt would start a stray bus daemon).
dbus-run-session -- node "$here/bench.mjs" "$build/shell/quenlark" "$build/bench/app/quenlark_bench_floor" "$runs"
