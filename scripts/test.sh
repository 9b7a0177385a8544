#!/usr/bin/env bash
# Builds everything, lints it (ESLint, clang-tidy) and runs every test: core and shell (CTest),
# pages (Vitest), sync between two real Syncthing daemons on 127.0.0.1, the real app end to end
# under a virtual display, and the Debian package
# (lint, install, start, remove). Ends with how long each phase took, so that the run's time
# can be watched (a failed run shows the phases it got through and the one that failed).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENLARK_BUILD_DIR:-$root/build}"

timings=()
started_all=$SECONDS
current=""
current_start=0

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

summary() {
  local status=$?
  [ -n "$current" ] && timings+=("$(printf '%-22s %8s  FAILED' "$current" "$(clock $((SECONDS - current_start)))")")
  echo
  echo "== time per phase"
  local line
  for line in "${timings[@]}"; do echo "  $line"; done
  printf '  %-22s %8s\n' "all" "$(clock $((SECONDS - started_all)))"
  exit "$status"
}
trap summary EXIT

# phase NAME COMMAND...: runs the command as one timed phase.
phase() {
  current="$1"
  shift
  echo "== $current"
  current_start=$SECONDS
  "$@"
  timings+=("$(printf '%-22s %8s' "$current" "$(clock $((SECONDS - current_start)))")")
  current=""
}

phase "dependencies" "$root/scripts/install-deps.sh" all
phase "build" "$root/scripts/build.sh" "$build"
phase "lint" "$root/scripts/lint.sh" "$build"
phase "CTest (core, shell, CLI)" bash -c 'cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600' _ "$build"
# The contract test reads the core's command table that the build wrote.
phase "Vitest (pages)" bash -c 'cd "$1/pages" && QUENLARK_COMMAND_TABLE="$2/command_table.json" npm test' _ "$root" "$build"
phase "sync (Syncthing)" "$root/tests/sync/run.sh" "$build/cli/quenlark-cli"
phase "end to end" "$root/tests/e2e/run.sh" "$build/shell/quenlark"
phase "package" "$root/tests/package/run.sh" "$build"
