#!/usr/bin/env bash
# Runs a command with the dunst notification daemon on the current session bus.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dunst -config "$here/dunstrc" >/dev/null 2>&1 &
dunst_pid=$!
trap 'kill "$dunst_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do dunstctl count >/dev/null 2>&1 && break; sleep 0.1; done
dunstctl count >/dev/null || { echo "dunst did not start" >&2; exit 1; }
"$@"
