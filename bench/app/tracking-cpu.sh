#!/usr/bin/env bash
# What a running timer costs the whole process tree, beside a bare web view ticking once a second
# (not part of the tests).
#   bench/app/tracking-cpu.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds="${2:-30}"
cmake --build "$build" --target quenlark quenlark_bench_floor >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)

# shellcheck source=../../scripts/lib/virtual-display.sh
source "$root/scripts/lib/virtual-display.sh"
trap stop_virtual_display EXIT
start_virtual_display

dbus-run-session -- node "$here/tracking-cpu.mjs" "$build/shell/quenlark" "$build/bench/app/quenlark_bench_floor" "$seconds"
