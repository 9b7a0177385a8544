#!/usr/bin/env bash
# Whole-application benchmark (not part of the tests): cold start and peak memory of quenlark
# beside a bare Qt WebEngine window.
#   bench/app/run.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
runs="${2:-5}"
# shellcheck source=lib/prepare.sh
source "$here/lib/prepare.sh"
prepare_app_bench "$build" quenlark quenlark_bench_floor

# A session bus of its own, as on a desktop (without one Qt would start a stray bus daemon).
dbus-run-session -- node "$here/bench.mjs" "$build/shell/quenlark" "$build/bench/app/quenlark_bench_floor" "$runs"
