#!/usr/bin/env bash
# Lints the tree: the pages with ESLint (type-aware: floating promises, hook dependencies) and the
# product's C++ (core, shell, command line) with clang-tidy and the checks in .clang-tidy.
#   scripts/lint.sh [build-folder]     (the folder must have been configured: it holds
#                                       compile_commands.json)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

echo "== eslint"
(cd "$root/pages" && npx eslint --max-warnings 0 .)

echo "== clang-tidy"
[ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build" >&2; exit 2; }
# Only the product's own sources: generated files (moc, resources, embedded migrations) live in
# the build folder and are not matched. The output is kept and shown without the per-file
# counts of suppressed system-header warnings; the verdict is clang-tidy's own status.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
run-clang-tidy -quiet -p "$build" "^$root/(core|shell|cli)/.*\.cpp$" >"$out" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy(-[0-9]+)? ' "$out" || true
exit "$status"
