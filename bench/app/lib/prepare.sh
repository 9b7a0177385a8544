# Sourced by the app benchmarks: builds what a benchmark runs, installs the page driver the
# end-to-end tests use, and starts a virtual display that goes when the benchmark ends.
#   source "$here/lib/prepare.sh"; prepare_app_bench BUILD_DIR TARGET...
# shellcheck shell=bash

prepare_app_bench() {
  local build="$1"
  shift
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
  cmake --build "$build" --target "$@" >/dev/null
  [ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)
  # shellcheck source=../../../scripts/lib/virtual-display.sh
  source "$root/scripts/lib/virtual-display.sh"
  trap stop_virtual_display EXIT
  start_virtual_display
}
