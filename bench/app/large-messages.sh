#!/usr/bin/env bash
# Whole-application benchmark (not part of the tests): how long one large message from a page
# holds the window's thread and the database queue.
#   bench/app/large-messages.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
cmake --build "$build" --target quenlark >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)

# shellcheck source=../../scripts/lib/virtual-display.sh
source "$root/scripts/lib/virtual-display.sh"
trap stop_virtual_display EXIT
start_virtual_display

export QUENLARK_BIN="$build/shell/quenlark"
dbus-run-session -- node "$here/large-messages.mjs"
