#!/usr/bin/env bash
# Whole-application benchmark (not part of the tests): how long a click on the main page waits
# for its answers while a 2,000-row import and a year's report run.
#   bench/app/responsiveness.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
# shellcheck source=lib/prepare.sh
source "$here/lib/prepare.sh"
prepare_app_bench "$build" quenlark

export QUENLARK_BIN="$build/shell/quenlark"
dbus-run-session -- node "$here/responsiveness.mjs"
