#!/usr/bin/env bash
# What the active task bar's one-second redraw costs in the real app on a sprint of 2,400 rows and
# 20,000 time entries, and whether it touches the task list (not part of the tests).
#   bench/app/active-task-tick.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds="${2:-30}"
# shellcheck source=lib/prepare.sh
source "$here/lib/prepare.sh"
prepare_app_bench "$build" quenlark

dbus-run-session -- node "$here/active-task-tick.mjs" "$build/shell/quenlark" "$seconds"
