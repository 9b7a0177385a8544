#!/usr/bin/env bash
# Whole-application benchmark (not part of the tests): how long one large message from a page
# holds the window's thread and the database queue.
#   bench/app/large-messages.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
# shellcheck source=lib/prepare.sh
source "$here/lib/prepare.sh"
prepare_app_bench "$build" quenlark

export QUENLARK_BIN="$build/shell/quenlark"
dbus-run-session -- node "$here/large-messages.mjs"
