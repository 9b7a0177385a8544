#!/usr/bin/env bash
# What a running timer costs the whole process tree, beside a bare web view ticking once a second
# (not part of the tests).
#   bench/app/tracking-cpu.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds="${2:-30}"
# shellcheck source=lib/prepare.sh
source "$here/lib/prepare.sh"
prepare_app_bench "$build" quenlark quenlark_bench_floor

dbus-run-session -- node "$here/tracking-cpu.mjs" "$build/shell/quenlark" "$build/bench/app/quenlark_bench_floor" "$seconds"
