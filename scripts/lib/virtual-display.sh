# Sourced, not run. start_virtual_display starts Xvfb on a free display number chosen by the
# server itself and exports DISPLAY; stop_virtual_display ends it and removes its files.
# Callers: start_virtual_display && trap stop_virtual_display EXIT
VIRTUAL_DISPLAY_PID=""
VIRTUAL_DISPLAY_DIR=""

stop_virtual_display() {
  [ -n "$VIRTUAL_DISPLAY_PID" ] && kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null
  [ -n "$VIRTUAL_DISPLAY_DIR" ] && rm -rf "$VIRTUAL_DISPLAY_DIR"
  VIRTUAL_DISPLAY_PID=""
  VIRTUAL_DISPLAY_DIR=""
  return 0  # the last status of an EXIT trap becomes the script's own
}

start_virtual_display() {
  VIRTUAL_DISPLAY_DIR="$(mktemp -d)"
  local dir="$VIRTUAL_DISPLAY_DIR"
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  VIRTUAL_DISPLAY_PID=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    stop_virtual_display
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
}
