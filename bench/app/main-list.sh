#!/usr/bin/env bash
# The main window's task list at size (not part of the tests): first screen, move, scrolling and
# search figures for a sprint of 600 tasks with 3 sub-tasks each and 20,000 time entries.
#   bench/app/main-list.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
runs="${2:-5}"
# shellcheck source=lib/prepare.sh
source "$here/lib/prepare.sh"
prepare_app_bench "$build" quenlark

dbus-run-session -- node "$here/main-list.mjs" "$build/shell/quenlark" "$runs"
