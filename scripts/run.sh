#!/usr/bin/env bash
# Builds what is missing and starts Quenlark. Without a display it starts a virtual one and
# says how to look at it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENLARK_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh" all
"$root/scripts/build.sh" "$build"

# The web engine's sandbox refuses to run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # shellcheck source=lib/virtual-display.sh
  source "$root/scripts/lib/virtual-display.sh"
  trap stop_virtual_display EXIT
  start_virtual_display
  cat <<TXT
No display found: Quenlark runs on the virtual display $DISPLAY.
Take a screenshot with:  DISPLAY=$DISPLAY import -window root shot.png
TXT
fi

"$build/shell/quenlark"
