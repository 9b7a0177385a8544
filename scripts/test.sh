#!/usr/bin/env bash
# Builds everything, lints it (ESLint, clang-tidy) and runs every test: core and shell (CTest),
# pages (Vitest), the real app end to end under a virtual display, and the Debian package
# (lint, install, start, remove).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENLARK_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh" all
"$root/scripts/build.sh" "$build"

echo "== lint"
"$root/scripts/lint.sh" "$build"

echo "== core and shell tests"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600)

echo "== page tests"
# The contract test reads the core's command table that the build wrote.
(cd "$root/pages" && QUENLARK_COMMAND_TABLE="$build/command_table.json" npm test)

echo "== end-to-end tests"
"$root/tests/e2e/run.sh" "$build/shell/quenlark"

echo "== package"
"$root/tests/package/run.sh" "$build"
