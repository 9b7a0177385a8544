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
  display=":${QUENLARK_DISPLAY:-99}"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  sleep 1
  cat <<TXT
No display found: Quenlark runs on the virtual display $display.
Take a screenshot with:   DISPLAY=$display import -window root shot.png   (imagemagick)
                      or: xwd -root -display $display | convert xwd:- shot.png
TXT
fi

exec "$build/shell/quenlark"
